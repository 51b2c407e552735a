#include "platform/linux/posix_loopback_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the descriptor is ready for `events` or the time is up; false on time-out.
Result<bool> wait_ready(int fd, short events, std::chrono::milliseconds wait) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready >= 0) {
            // True also covers a hang-up or error on the descriptor, which poll reports unasked;
            // the call that follows then finds out which it was.
            return ready > 0;
        }
        if (errno != EINTR) {
            return fail(last_os_error_text());
        }
    }
}

int remaining_ms(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

class PosixConnection final : public LoopbackConnection {
  public:
    explicit PosixConnection(int fd) : fd_(fd) {}

    // Zero bytes stands for several outcomes: nothing came in time, the peer closed its sending
    // side, or the data was gone again when recv ran.
    Result<std::size_t> read_some(std::span<char> into, std::chrono::milliseconds wait) override {
        auto ready = wait_ready(fd_.get(), POLLIN, wait);
        if (!ready) {
            return fail(ready.error());
        }
        if (!*ready) {
            return 0;
        }
        for (;;) {
            ssize_t got = ::recv(fd_.get(), into.data(), into.size(), 0);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            // Readiness from poll is only a hint; on a non-blocking socket a read that finds
            // nothing ends here instead of hanging past the wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return 0;
            }
            if (errno != EINTR) {
                return fail(last_os_error_text());
            }
        }
    }

    Status write_all(std::string_view bytes, std::chrono::milliseconds wait) override {
        // One deadline covers the whole text, however many sends it takes: with a wait of 1000 ms,
        // 300 ms spent in the first poll leave at most 700 for the next. A failure can come after
        // part of the bytes has gone out.
        const auto until = Clock::now() + wait;
        while (!bytes.empty()) {
            // MSG_NOSIGNAL: a browser that closed its end must not end the process.
            ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                // The kernel may take less than offered: if 4 of 10 bytes go, the next round
                // offers the remaining 6.
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return fail(last_os_error_text());
            }
            // Reached when the send buffer has no room, so polling costs nothing while the peer
            // keeps up.
            auto ready =
                wait_ready(fd_.get(), POLLOUT, std::chrono::milliseconds(remaining_ms(until)));
            if (!ready) {
                return fail(ready.error());
            }
            if (!*ready) {
                return fail("write timed out");
            }
        }
        return {};
    }

    ~PosixConnection() override {
        // Half-close first and take what the peer still sends for a moment, so the answer is
        // not thrown away by a reset when unread request bytes remain.
        ::shutdown(fd_.get(), SHUT_WR);
        char sink[1024];
        // The 200 ms are shared by all reads in the loop, so a peer that sends steadily does not
        // renew them. The loop ends early once the peer closes.
        const auto until = Clock::now() + std::chrono::milliseconds(200);
        while (remaining_ms(until) > 0) {
            auto ready =
                wait_ready(fd_.get(), POLLIN, std::chrono::milliseconds(remaining_ms(until)));
            if (!ready || !*ready || ::recv(fd_.get(), sink, sizeof sink, 0) <= 0) {
                break;
            }
        }
    }

  private:
    UniqueFd fd_;
};

class PosixListener final : public LoopbackListener {
  public:
    explicit PosixListener(int fd) : fd_(fd) {}

    // The socket is bound to port 0, so the real number is known only to the kernel, which gives
    // it in network byte order.
    Result<std::uint16_t> port() const override {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return fail(last_os_error_text());
        }
        return ntohs(address.sin_port);
    }

    // Tries first and waits at most once. A successful result holding a null pointer means that no
    // client came in time, so callers must check both the result and the pointer.
    Result<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds wait) override {
        for (;;) {
            // On Linux an accepted socket does not inherit the listener's flags, so non-blocking
            // and close-on-exec are asked for again.
            int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                return std::unique_ptr<LoopbackConnection>(new PosixConnection(fd));
            }
            // A client that gave up while still queued is no failure of the listener; the next one
            // in the queue is tried.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return fail(last_os_error_text());
            }
            if (wait.count() <= 0) {
                return std::unique_ptr<LoopbackConnection>();
            }
            auto ready = wait_ready(fd_.get(), POLLIN, wait);
            if (!ready) {
                return fail(ready.error());
            }
            // With the wait used up, another empty attempt returns the null pointer above instead
            // of polling again.
            wait = std::chrono::milliseconds(0);
        }
    }

  private:
    UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<LoopbackListener>> PosixLoopbackNetwork::listen() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return fail(last_os_error_text());
    }
    auto listener = std::make_unique<PosixListener>(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free one, so two running instances do not collide.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0) {
        return fail(last_os_error_text());
    }
    return std::unique_ptr<LoopbackListener>(std::move(listener));
}

}  // namespace tw
