#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/os_error.hpp"
#include "common/thread_name.hpp"
#include "common/utc_stamp.hpp"
#include "common/utf8.hpp"
#include "platform/fatal_signals.hpp"

namespace tw {
namespace {

struct FatalSignal {
    int number;
    std::string_view name;
};
constexpr std::array<FatalSignal, 5> kSignals{{{SIGSEGV, "SIGSEGV"},
                                               {SIGBUS, "SIGBUS"},
                                               {SIGILL, "SIGILL"},
                                               {SIGFPE, "SIGFPE"},
                                               {SIGABRT, "SIGABRT"}}};
constexpr int kMaxFrames = 64;

// What a fault writes. Never freed: a handler on another thread may be reading an armed spec
// while the next one replaces it, or while the process ends. A run arms a few (the system
// summary, each new player tag).
struct Armed {
    int parent_fd = -1;
    std::string leaf;
    std::string temporary_name;
    std::string final_name;
    CrashFileText text;
    const std::atomic<bool>* enabled = nullptr;
    pid_t pid = 0;
};

std::array<struct sigaction, kSignals.size()> previous_actions{};
std::atomic<const Armed*> armed{nullptr};
// Set by the first fault, or by a fault its own path has reported: only one report per run.
std::atomic<bool> fault_taken{false};
// backtrace_symbols_fd writes each frame here; the handler reads it back to escape it.
std::array<int, 2> trace_pipe{-1, -1};

int signal_index(int signal) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i].number == signal)
            return static_cast<int>(i);
    }
    return -1;
}

// Buffered writes to one descriptor; after the first failure it writes nothing more.
class Out {
  public:
    explicit Out(int fd) : fd_(fd) {}
    bool ok() const { return ok_; }

    void raw(std::string_view text) {
        for (char c : text) {
            if (used_ == buffer_.size())
                flush();
            buffer_[used_++] = c;
        }
    }
    // JSON string content: quote, backslash and control characters escaped; what is not valid
    // UTF-8 becomes U+FFFD, since the reader refuses anything else.
    void escaped(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x80) {
                const DecodedChar c = decode_utf8_at(text, i);
                raw(c.length == 1 ? std::string_view("\\ufffd") : text.substr(i, c.length));
                i += c.length;
                continue;
            }
            escaped_ascii(static_cast<char>(byte));
            ++i;
        }
    }
    void number(std::uint64_t value) {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0)
            raw(std::string_view(&digits[--n], 1));
    }
    void hex(std::uintptr_t value) {
        static constexpr char kDigits[] = "0123456789abcdef";
        raw("0x");
        for (int shift = static_cast<int>(sizeof(value) * 8) - 4; shift >= 0; shift -= 4)
            raw(std::string_view(&kDigits[(value >> shift) & 0xf], 1));
    }
    void flush() {
        std::size_t done = 0;
        while (ok_ && done < used_) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok_ = n > 0;
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        used_ = 0;
    }

  private:
    void escaped_ascii(char c) {
        switch (c) {
            case '"':
                raw("\\\"");
                return;
            case '\\':
                raw("\\\\");
                return;
            case '\n':
                raw("\\n");
                return;
            case '\r':
                raw("\\r");
                return;
            case '\t':
                raw("\\t");
                return;
            default:
                break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kDigits[] = "0123456789abcdef";
            const char code[] = {'\\', 'u', '0', '0', kDigits[(c >> 4) & 0xf], kDigits[c & 0xf]};
            raw(std::string_view(code, sizeof(code)));
            return;
        }
        raw(std::string_view(&c, 1));
    }

    int fd_;
    bool ok_ = true;
    std::array<char, 4096> buffer_{};
    std::size_t used_ = 0;
};

std::string_view thread_label() {
    const std::string_view name = current_thread_name_in_signal();
    if (!name.empty())
        return name;
    return ::syscall(SYS_gettid) == ::getpid() ? "main" : "unnamed";
}

// A fault of the code says where; a signal sent by someone says who sent it.
void write_signal_detail(Out& out, int signal, const siginfo_t* info) {
    out.raw("signal ");
    out.number(static_cast<std::uint64_t>(signal));
    if (info == nullptr)
        return;
    if (info->si_code <= 0) {
        out.raw(", sent by process ");
        out.number(static_cast<std::uint64_t>(info->si_pid));
        return;
    }
    out.raw(", code ");
    out.number(static_cast<std::uint64_t>(info->si_code));
    if (signal != SIGABRT) {
        out.raw(", address ");
        out.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
}

// The faulting thread's frames, one numbered line each as the panic report has them.
void write_frames(Out& out) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    char chunk[1024];
    for (int i = 0; i < count; ++i) {
        char number[8];
        std::size_t n = 0;
        for (int v = i; n == 0 || v != 0; v /= 10)
            number[n++] = static_cast<char>('0' + v % 10);
        for (std::size_t pad = n; pad < 4; ++pad)
            out.raw(" ");
        while (n > 0)
            out.raw(std::string_view(&number[--n], 1));
        out.raw(": ");
        ::backtrace_symbols_fd(&frames[i], 1, trace_pipe[1]);
        ssize_t got = 0;
        while ((got = ::read(trace_pipe[0], chunk, sizeof(chunk))) > 0)
            out.escaped(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
}

void write_log(Out& out, std::string_view name, int signal, const siginfo_t* info) {
    out.escaped("crashed with signal ");
    out.escaped(name);
    out.escaped(":\n");
    write_signal_detail(out, signal, info);
    out.escaped("\n\nthread: ");
    out.escaped(thread_label());
    out.escaped("\n\n");
    write_frames(out);
}

void write_crash_text(Out& out, const Armed& a, std::string_view name, int signal,
                      const siginfo_t* info) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t secs = now.tv_sec > 0 ? static_cast<std::uint64_t>(now.tv_sec) : 0;
    char stamp[UTC_STAMP_MAX];
    const std::size_t stamp_length = write_utc_stamp(secs, stamp);
    out.raw(a.text.before_time);
    out.number(secs);
    out.raw(a.text.before_signal);
    out.raw(name);
    out.raw(a.text.before_log);
    write_log(out, name, signal, info);
    out.raw(a.text.before_stamp);
    out.raw(std::string_view(stamp, stamp_length));
    out.raw(a.text.tail);
    out.flush();
}

// Written under a temporary name and renamed once complete, so a reader never sees half a file.
void write_crash_file(const Armed& a, std::string_view name, int signal, const siginfo_t* info) {
    ::mkdirat(a.parent_fd, a.leaf.c_str(), 0777);
    const int folder =
        ::openat(a.parent_fd, a.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    const int fd = ::openat(folder, a.temporary_name.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        Out out(fd);
        write_crash_text(out, a, name, signal, info);
        const bool written = out.ok() && ::fsync(fd) == 0;
        ::close(fd);
        if (written) {
            ::renameat(folder, a.temporary_name.c_str(), folder, a.final_name.c_str());
        } else {
            ::unlinkat(folder, a.temporary_name.c_str(), 0);
        }
    }
    ::close(folder);
}

// The handler that was in place runs next; where there was none, the signal's default action
// ends the process once this handler returns, as it would have without it.
void pass_on(int signal, int index, siginfo_t* info, void* context) {
    const struct sigaction& before = previous_actions[static_cast<std::size_t>(index)];
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN)
        return;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while a handler runs: delivered, with its default action, once the handlers return.
    ::raise(signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const int index = signal_index(signal);
    if (index < 0)
        return;
    if (!fault_taken.exchange(true)) {
        const Armed* a = armed.load(std::memory_order_acquire);
        // A child between its fork and its exec is not the launcher.
        if (a != nullptr && a->enabled->load() && a->pid == ::getpid()) {
            write_crash_file(*a, kSignals[static_cast<std::size_t>(index)].name, signal, info);
        }
    }
    errno = saved_errno;
    pass_on(signal, index, info, context);
}

// The calling thread's faults run on a stack of their own, so an overflow of its stack still
// reaches the handler. One already given (by a sanitizer, say) stays.
void give_signal_stack() {
    constexpr std::size_t kStackSize = 64 * 1024;
    alignas(16) static char stack_memory[kStackSize];
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;
    stack_t ours{};
    ours.ss_sp = stack_memory;
    ours.ss_size = kStackSize;
    ::sigaltstack(&ours, nullptr);
}

Status install_once() {
    // The unwinder opens its library on first use, which a signal handler must not do.
    void* frame = nullptr;
    ::backtrace(&frame, 1);
    if (::pipe2(trace_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        return fail("fatal signals: pipe: " + last_os_error_text());
    give_signal_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (::sigaction(kSignals[i].number, &action, &previous_actions[i]) != 0)
            return fail("fatal signals: sigaction: " + last_os_error_text());
    }
    return {};
}

}  // namespace

Status install_fatal_signal_handlers() {
    static const Status installed = install_once();
    return installed;
}

Status arm_fatal_signal_reports(CrashFileSpec spec) {
    // One descriptor per folder for the whole run: a handler may still hold an older spec.
    static std::mutex mutex;
    // Every spec armed stays here, reachable and never destroyed, while the process lives.
    static auto& kept = *new std::vector<std::unique_ptr<Armed>>();
    static std::filesystem::path open_parent;
    static int parent_fd = -1;
    if (spec.enabled == nullptr || !spec.folder.has_parent_path())
        return fail("fatal signals: incomplete spec");
    std::lock_guard lock(mutex);
    const auto parent = spec.folder.parent_path();
    if (parent_fd < 0 || parent != open_parent) {
        const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return fail("fatal signals: " + parent.string() + ": " + last_os_error_text());
        parent_fd = fd;
        open_parent = parent;
    }
    auto next = std::make_unique<Armed>();
    next->parent_fd = parent_fd;
    next->leaf = spec.folder.filename().string();
    next->temporary_name = std::move(spec.temporary_name);
    next->final_name = std::move(spec.final_name);
    next->text = std::move(spec.text);
    next->enabled = spec.enabled;
    next->pid = ::getpid();
    armed.store(next.get(), std::memory_order_release);
    kept.push_back(std::move(next));
    return {};
}

void note_fault_reported() {
    fault_taken.store(true);
}

}  // namespace tw
