#pragma once
// A loopback listener whose connections a test scripts at the socket level: a server that says
// nothing, one that never stops sending, one whose accept queue is full. It tells when a request
// arrived and when the client hung up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tw::testing {

class RawServer {
  public:
    using Behaviour = std::function<void(int fd, RawServer& server)>;

    // `backlog` 0 with a couple of unaccepted connections leaves later handshakes unanswered.
    explicit RawServer(Behaviour behaviour, int backlog = 8) : behaviour_(std::move(behaviour)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listening_ =
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, backlog) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~RawServer() {
        stopping_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        ::close(listener_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Accepts the connections as they come, each on a thread of its own.
    void serve() {
        acceptor_ = std::thread([this] {
            std::vector<std::thread> connections;
            while (!stopping_) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 50) != 1)
                    continue;
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    connections.emplace_back([this, fd] {
                        behaviour_(fd, *this);
                        ::close(fd);
                    });
                }
            }
            for (std::thread& t : connections)
                t.join();
        });
    }

    bool listening() const { return listening_; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool stopping() const { return stopping_; }

    // Reads the request head and counts it; false when the client went first.
    bool read_request(int fd) {
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        ++requests;
        return true;
    }
    // Waits, sending nothing, until the client hangs up (counted) or the server stops.
    void wait_for_hang_up(int fd) {
        char byte;
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1 && ::recv(fd, &byte, 1, 0) <= 0) {
                ++hang_ups;
                return;
            }
        }
    }
    // Sends `head`, then bytes without end until the client goes or the server stops.
    void send_without_end(int fd, const std::string& head) {
        (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string block(16 * 1024, 'x');
        while (!stopping_ && ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    }

    std::atomic<int> requests{0};
    std::atomic<int> hang_ups{0};

  private:
    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    bool listening_ = false;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

}  // namespace tw::testing
