// The single instance over a Unix socket in a folder only this user may enter. The socket and its
// lock are reached through /proc/self/fd/<folder> so a long folder path never hits the socket
// path limit and the folder cannot be swapped under us after it was checked.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

namespace tw {
namespace {

// Opens each message, so that a peer speaking something else is turned away before its counts are
// read.
constexpr char kMagic[4] = {'T', 'W', 'S', 'I'};
constexpr char kAck = 'A';
// These three limits bound what read_args allocates for a peer: 4096 arguments, 1 MiB for one
// argument and 4 MiB for all argument bytes together.
constexpr std::uint32_t kMaxArgs = 4096;
constexpr std::uint32_t kMaxArgBytes = 1u << 20;
constexpr std::size_t kMaxTotalBytes = 4u << 20;
// Applies to each single send or receive, not to the whole message.
constexpr int kPeerTimeoutMs = 3000;
constexpr auto kClaimDeadline = std::chrono::seconds(10);

// Appends the last OS error, so call it straight after the failing system call, before another one
// can overwrite it.
std::string fail_text(std::string_view what) {
    return fmt::format("{}: {}", what, last_os_error_text());
}

// The folder, created 0700 when missing; refused when it is a link or belongs to someone else.
Result<UniqueFd> open_private_folder(const std::filesystem::path& folder) {
    // An error here is not reported on its own: if the parent is missing, the mkdir below fails
    // and reports it.
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // An existing entry is accepted for now; its kind, owner and mode are checked below on the
    // opened descriptor.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(fail_text(fmt::format("could not create {}", folder.string())));
    }
    // O_NOFOLLOW refuses a link as the last part of the path. From here on the checks use the
    // descriptor, so they concern the very folder that is returned.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        return fail(fail_text(fmt::format("could not open {}", folder.string())));
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        return fail(fail_text(fmt::format("could not inspect {}", folder.string())));
    }
    if (st.st_uid != ::geteuid()) {
        return fail(fmt::format("{} belongs to another user", folder.string()));
    }
    // 077 selects the group and other bits: 0755 leaves 055 and is tightened to 0700, while 0700
    // leaves 0 and needs no change.
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) {
        return fail(fail_text(fmt::format("could not make {} private", folder.string())));
    }
    return dir;
}

// With descriptor 5 and the name "socket" this gives "/proc/self/fd/5/socket". The path means
// something only in this process and only while the folder stays open.
std::string through_fd(const UniqueFd& dir, std::string_view name) {
    return fmt::format("/proc/self/fd/{}/{}", dir.get(), name);
}

// The path needs room for its closing zero byte: sun_path has 108 bytes on Linux, so 107
// characters fit and 108 are refused rather than cut short.
Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return fail("socket path too long");
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. Both sides of a hand-over use it, and a failed query counts as a stranger.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

void set_timeouts(int fd, int ms) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Loops because a stream socket may take only part of the data at once. A signal restarts the
// call; a timeout or a closed peer gives false, possibly after part of the data has gone out.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the launcher.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// True only when all `size` bytes arrived. A peer that closes early makes recv return 0, which
// counts as failure, and a size of 0 succeeds without touching the socket.
bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Layout: magic, argument count, then a length and the bytes for each argument. {"a", "bc"} takes
// 4 + 4 + (4 + 1) + (4 + 2) = 19 bytes. Numbers go out in native byte order, as both ends run on
// the same machine. read_args must change together with this.
std::string encode(const LaunchArgs& args) {
    std::string out(kMagic, sizeof(kMagic));
    const auto put = [&](std::uint32_t v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof(v));
    };
    put(static_cast<std::uint32_t>(args.size()));
    for (const auto& arg : args) {
        put(static_cast<std::uint32_t>(arg.size()));
        out += arg;
    }
    return out;
}

// The reading side of encode. Anything malformed, oversized or cut short gives nullopt, never a
// partial list.
std::optional<LaunchArgs> read_args(int fd) {
    char magic[sizeof(kMagic)];
    std::uint32_t count = 0;
    if (!read_all(fd, magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 ||
        !read_all(fd, &count, sizeof(count)) || count > kMaxArgs) {
        return std::nullopt;
    }
    LaunchArgs args;
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        // Lengths are checked before the string is allocated. The sum grows inside the condition:
        // four arguments of 1 MiB reach exactly 4 MiB and pass, and one more byte in a fifth is
        // refused. Since each length is capped first, the sum cannot wrap.
        if (!read_all(fd, &len, sizeof(len)) || len > kMaxArgBytes ||
            (total += len) > kMaxTotalBytes) {
            return std::nullopt;
        }
        std::string arg(len, '\0');
        if (!read_all(fd, arg.data(), len)) {
            return std::nullopt;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// What one queued call needs, owned by its GSource: a share of the handler and the arguments.
struct Delivery {
    std::shared_ptr<SecondLaunchHandler> handler;
    LaunchArgs args;
};

// Hands the arguments to the main thread; the handler outlives the guard if a delivery is queued.
void deliver_on_main(const std::shared_ptr<SecondLaunchHandler>& handler, LaunchArgs args) {
    // Freed by the destroy callback given below, which GLib runs when the source goes away,
    // whether or not it was dispatched.
    auto* delivery = new Delivery{handler, std::move(args)};
    // Always queued on the default context: g_main_context_invoke would run the handler right
    // here, on the accept thread, whenever no loop owns the context yet (early in start-up).
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority and would wait behind other main loop work; this puts
    // the launch on a level with ordinary events.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Delivery*>(data);
            (*d->handler)(std::move(d->args));
            // One shot: the arguments have been moved out, so a second run would have nothing to
            // deliver.
            return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
    // A null context means the default one. The context takes its own reference, so ours is
    // dropped right after.
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Holds the instance lock for as long as it lives and answers later launches on a thread of its
// own. That thread only reads and acknowledges; the handler runs on the main loop.
class UnixInstanceGuard final : public InstanceGuard {
  public:
    UnixInstanceGuard(UniqueFd dir, UniqueFd lock, UniqueFd listener, SecondLaunchHandler handler)
        : dir_(std::move(dir)),
          lock_(std::move(lock)),
          listener_(std::move(listener)),
          handler_(std::make_shared<SecondLaunchHandler>(std::move(handler))) {
        // The pipe lets the destructor wake serve() out of a poll that has no timeout.
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
            stop_read_.reset(pipe_fds[0]);
            stop_write_.reset(pipe_fds[1]);
        }
        // Started last, once the descriptors and the handler it uses are in place.
        thread_ = std::thread([this] { serve(); });
    }
    ~UnixInstanceGuard() override {
        if (stop_write_) {
            const char c = 0;
            [[maybe_unused]] const auto n = ::write(stop_write_.get(), &c, 1);
        }
        // A hand-over already being read is finished or timed out first. After the join nothing
        // else uses the members, so they can be torn down.
        thread_.join();
        // Both go while the lock is still held: a launch that opened the old lock file finds
        // it gone from the folder once it gets the lock, and tries again (claim_single_instance).
        ::unlinkat(dir_.get(), "socket", 0);
        ::unlinkat(dir_.get(), "lock", 0);
    }

  private:
    // Runs on thread_ until the stop pipe becomes readable or poll fails for a reason other than a
    // signal.
    void serve() {
        for (;;) {
            pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
            if (::poll(fds, stop_read_ ? 2 : 1, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Looked at before the listener, so a stop wins over a connection that is waiting at
            // the same moment.
            if (fds[1].revents != 0) {
                return;
            }
            UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (peer) {
                handle(peer.get());
            }
        }
    }

    void handle(int peer) {
        // Another user's process never gets to hand over arguments, whatever it sends.
        if (!peer_is_this_user(peer)) {
            return;
        }
        // Peers are served one after another on this thread, so a silent one would otherwise keep
        // later launches waiting.
        set_timeouts(peer, kPeerTimeoutMs);
        auto args = read_args(peer);
        if (!args) {
            return;
        }
        // The acknowledgement means the arguments arrived whole, not that the handler has run: the
        // other process need not wait for the main loop.
        write_all(peer, &kAck, 1);
        deliver_on_main(handler_, std::move(*args));
    }

    // Members are destroyed in reverse order, so the listener closes before the lock, and both
    // after the destructor body has removed the names.
    UniqueFd dir_, lock_, listener_, stop_read_, stop_write_;
    std::shared_ptr<SecondLaunchHandler> handler_;
    std::thread thread_;
};

// Whether `name` in the folder is still the file open as `fd`.
bool still_named(const UniqueFd& dir, const char* name, const UniqueFd& fd) {
    // Device and inode together identify a file. If `fd` is inode 41 and the name now leads to
    // inode 57, or to nothing, the lock file was replaced or removed and the answer is false.
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd.get(), &open_file) == 0 &&
           ::fstatat(dir.get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// NobodyListens is not an error: it tells the caller to try for the lock itself.
enum class HandOver { Done, NobodyListens };

// Connects, checks the peer, sends the arguments and waits for the acknowledgement. An error means
// someone was reached, or might have been, but the hand-over failed, and claim_single_instance
// then gives up instead of retrying.
Result<HandOver> try_hand_over(const std::string& path, const LaunchArgs& args) {
    auto addr = socket_address(path);
    if (!addr) {
        return fail(addr.error());
    }
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) {
        return fail(fail_text("could not create a socket"));
    }
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0) {
        // ENOENT: no socket file yet. ECONNREFUSED: a file is there but no process listens behind
        // it, as after a crash.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return HandOver::NobodyListens;
        }
        return fail(fail_text("could not reach the running launcher"));
    }
    // Checked before sending, so the arguments never go to another user's process.
    if (!peer_is_this_user(sock.get())) {
        return fail("the running launcher belongs to another user");
    }
    set_timeouts(sock.get(), kPeerTimeoutMs);
    const std::string message = encode(args);
    char ack = 0;
    if (!write_all(sock.get(), message.data(), message.size()) || !read_all(sock.get(), &ack, 1) ||
        ack != kAck) {
        return fail("the running launcher refused the hand-over");
    }
    return HandOver::Done;
}

// Call it only while holding the instance lock: it removes whatever socket is at the path, which
// would cut off a running instance.
Result<UniqueFd> listen_at(const std::string& path) {
    auto addr = socket_address(path);
    if (!addr) {
        return fail(addr.error());
    }
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) {
        return fail(fail_text("could not create a socket"));
    }
    ::unlink(path.c_str());  // a socket left by an instance that ended; we hold the lock now
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 ||
        ::listen(sock.get(), 16) != 0) {
        return fail(fail_text("could not listen for later launches"));
    }
    return sock;
}

}  // namespace

// Prefers the runtime folder, giving <runtime_dir>/<identifier>; otherwise it uses "instance"
// inside the app data folder. Nullopt when neither is known.
std::optional<std::filesystem::path> single_instance_folder(const DesktopDirs& dirs,
                                                            const std::string& identifier) {
    if (dirs.runtime_dir) {
        return *dirs.runtime_dir / identifier;
    }
    const auto data = app_data_folder(dirs, identifier);
    if (!data) {
        return std::nullopt;
    }
    return *data / "instance";
}

// Becomes the instance without offering arguments to anyone. It tries the lock once, so a lock
// held elsewhere is an immediate error, unlike the waiting in claim_single_instance.
Result<std::unique_ptr<InstanceGuard>> retake_single_instance(
    const std::filesystem::path& folder, SecondLaunchHandler on_second_launch) {
    auto dir = open_private_folder(folder);
    if (!dir) {
        return fail(dir.error());
    }
    UniqueFd lock(::openat(dir->get(), "lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        return fail(fail_text("could not open the instance lock"));
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // With LOCK_NB this errno means that another open of the file holds the lock; other values
        // are real failures.
        if (errno == EWOULDBLOCK) {
            return fail("another launcher is running now");
        }
        return fail(fail_text("could not take the instance lock"));
    }
    auto listener = listen_at(through_fd(*dir, "socket"));
    if (!listener) {
        return fail(listener.error());
    }
    return std::unique_ptr<InstanceGuard>(std::make_unique<UnixInstanceGuard>(
        std::move(*dir), std::move(lock), std::move(*listener), std::move(on_second_launch)));
}

// Ends in one of three ways: an empty claim when a running instance took the arguments, a claim
// with a guard when this process is now the instance, or an error.
Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder,
                                            const LaunchArgs& args,
                                            SecondLaunchHandler on_second_launch) {
    auto dir = open_private_folder(folder);
    if (!dir) {
        return fail(dir.error());
    }
    UniqueFd lock(::openat(dir->get(), "lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        return fail(fail_text("could not open the instance lock"));
    }
    const std::string socket_path = through_fd(*dir, "socket");
    const auto deadline = std::chrono::steady_clock::now() + kClaimDeadline;
    // Whoever holds the lock is, or is about to be, the running instance: the others keep trying
    // to reach it until it listens.
    while (std::chrono::steady_clock::now() < deadline) {
        // Tried before the lock, so that a launch beside a running instance normally ends here on
        // the first pass.
        auto handed = try_hand_over(socket_path, args);
        if (!handed) {
            return fail(handed.error());
        }
        if (*handed == HandOver::Done) {
            return InstanceClaim{};
        }
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            // The instance that held it may have removed the file on its way out: a lock on a
            // file no longer in the folder is no lock at all, so open the one there now.
            if (!still_named(*dir, "lock", lock)) {
                // The assignment drops the old file and its lock. The new file is not locked yet,
                // so the loop starts over, first asking again whether someone listens.
                lock = UniqueFd(
                    ::openat(dir->get(), "lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
                if (!lock) {
                    return fail(fail_text("could not open the instance lock"));
                }
                continue;
            }
            // The lock is held and its file is still the one in the folder, so the socket may be
            // replaced.
            auto listener = listen_at(socket_path);
            if (!listener) {
                return fail(listener.error());
            }
            return InstanceClaim{std::make_unique<UnixInstanceGuard>(
                std::move(*dir), std::move(lock), std::move(*listener),
                std::move(on_second_launch))};
        }
        if (errno != EWOULDBLOCK) {
            return fail(fail_text("could not take the instance lock"));
        }
        // The holder is starting up or shutting down. With 20 ms pauses there is room for at most
        // about 500 tries within the 10 second deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fail("the running launcher did not answer");
}

}  // namespace tw
