/*
 * Lists processes from /proc and opens one of them for signalling. A scan turns each numeric
 * folder into an entry with pid, start time, name and, where it can be worked out, path; programs
 * run by Wine are described by their Windows program rather than by the loader. Pid and start time
 * together identify a process, because a pid can be reused between scan() and open(). After
 * opening, control goes through a pidfd and no longer depends on the pid.
 */
#include "platform/linux/proc_process_table.hpp"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/linux/pidfd.hpp"
#include "platform/linux/proc_text.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace tw {
namespace {

namespace fs = std::filesystem;

// The kernel adds this to the exe link once the program's file has been removed, for instance when
// an update replaces it under a running process.
constexpr std::string_view kDeletedMark = " (deleted)";

fs::path proc_dir(std::uint32_t pid) {
    return fs::path("/proc") / std::to_string(pid);
}

std::optional<ProcStat> stat_of(std::uint32_t pid) {
    const auto text = read_proc_file(proc_dir(pid) / "stat");
    return text ? parse_proc_stat(*text) : std::nullopt;
}

std::optional<uid_t> owner_of(std::uint32_t pid) {
    struct stat st {};
    if (::stat(proc_dir(pid).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_uid;
}

// With both separators "C:\Games/a.exe" gives "a.exe"; a text without a separator is returned
// whole, and one ending in a separator gives an empty name.
std::string_view file_name_of(std::string_view path, std::string_view separators) {
    const auto cut = path.find_last_of(separators);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> environ_value(std::uint32_t pid, std::string_view name) {
    const auto raw = read_proc_file(proc_dir(pid) / "environ");
    if (!raw) {
        return std::nullopt;
    }
    for (const std::string& entry : nul_separated(*raw)) {
        // The check for '=' right after the name keeps HOME from matching HOMEPATH=. An entry with
        // nothing after the '=' still counts as found and gives an empty string.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> home_of_user(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown user is not an error for getpwuid_r: it returns 0 and leaves found null. The
    // folder's text lies in the local buffer, so it is copied into a path before returning.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

// The Wine prefix the process runs in: its WINEPREFIX, else ~/.wine of its HOME or its owner.
std::optional<fs::path> wine_prefix_of(std::uint32_t pid) {
    if (auto prefix = environ_value(pid, "WINEPREFIX"); prefix && prefix->starts_with('/')) {
        return fs::path(*prefix);
    }
    if (auto home = environ_value(pid, "HOME"); home && home->starts_with('/')) {
        return fs::path(*home) / ".wine";
    }
    if (auto uid = owner_of(pid)) {
        if (auto home = home_of_user(*uid)) {
            return *home / ".wine";
        }
    }
    return std::nullopt;
}

// The separator after the colon is required: "C:\a" and "C:/a" pass, while "C:a", which is
// relative to the drive's current folder, does not.
bool is_windows_path(std::string_view text) {
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// The program as argv[0] names it, for a process whose executable is unreadable or a Wine loader.
std::optional<ProcessEntry> from_argv0(std::uint32_t pid, ProcessEntry entry) {
    const auto raw = read_proc_file(proc_dir(pid) / "cmdline");
    if (!raw) {
        return std::nullopt;
    }
    const auto args = nul_separated(*raw);
    // Kernel threads have an empty command line, and a process can blank its own.
    if (args.empty() || args.front().empty()) {
        return std::nullopt;
    }
    const std::string& argv0 = args.front();
    if (is_windows_path(argv0)) {
        entry.name = std::string(file_name_of(argv0, "\\/"));
        const auto prefix = wine_prefix_of(pid);
        // Without a known prefix an empty path goes in, and then only drive z can still be
        // resolved.
        entry.path = linux_path_of_windows_path(argv0, prefix.value_or(fs::path()));
    } else {
        entry.name = std::string(file_name_of(argv0, "/"));
        // A bare or relative argv[0] gives a name but no path, since the folder it was relative to
        // is not known here.
        if (argv0.starts_with('/')) {
            entry.path = fs::path(argv0).lexically_normal().string();
        }
    }
    if (entry.name.empty()) {
        return std::nullopt;
    }
    return entry;
}

std::optional<ProcessEntry> entry_of(std::uint32_t pid) {
    const auto stat = stat_of(pid);
    // An ended process that is not yet reaped has no program left to look at.
    if (!stat || stat->state == 'Z' || stat->state == 'X') {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.pid = pid;
    entry.start_time = stat->start_time;
    std::error_code ec;
    // Reading this link is commonly refused for processes of other users; the command line is then
    // the remaining source.
    std::string exe = fs::read_symlink(proc_dir(pid) / "exe", ec).string();
    if (!ec && exe.ends_with(kDeletedMark)) {
        exe.erase(exe.size() - kDeletedMark.size());
    }
    // The mark must be gone by now, or a loader whose file was replaced would not be recognised by
    // its exact name.
    if (ec || exe.empty() || is_wine_loader(file_name_of(exe, "/"))) {
        return from_argv0(pid, std::move(entry));
    }
    entry.name = std::string(file_name_of(exe, "/"));
    entry.path = std::move(exe);
    return entry;
}

// Owns the descriptor and closes it when destroyed. Signals sent through it reach that one process
// or fail; they cannot hit a later process with the same pid.
class PidfdProcess final : public RunningProcess {
  public:
    explicit PidfdProcess(int fd) : fd_(fd) {}
    ~PidfdProcess() override { ::close(fd_); }
    bool ended() override {
        // A pidfd becomes readable when its process ends; the zero time-out makes this a check
        // that does not wait.
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    void request_close() override { signal_pidfd(fd_, SIGTERM); }
    void terminate() override { signal_pidfd(fd_, SIGKILL); }

  private:
    int fd_;
};

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
    // The command name in parentheses may itself hold blanks and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (rest[pos] == ' ') {
            ++pos;
            continue;
        }
        // A last field has no blank after it, so find gives npos and min cuts it back to the end
        // of the text.
        const auto end = std::min(rest.find(' ', pos), rest.size());
        fields.push_back(rest.substr(pos, end - pos));
        pos = end;
    }
    // fields[0] is field 3 (the state); the start time is field 22.
    constexpr std::size_t kStartIndex = 22 - 3;
    // At least 20 fields are needed for index 19 to exist, and the state must be a single letter.
    if (fields.size() <= kStartIndex || fields[0].size() != 1) {
        return std::nullopt;
    }
    ProcStat stat;
    stat.state = fields[0][0];
    const std::string_view start = fields[kStartIndex];
    const auto parsed = std::from_chars(start.data(), start.data() + start.size(), stat.start_time);
    // The whole field must be digits: "12x" parses as 12 but stops early and is refused.
    if (parsed.ec != std::errc() || parsed.ptr != start.data() + start.size()) {
        return std::nullopt;
    }
    return stat;
}

std::optional<std::string> linux_path_of_windows_path(std::string_view text,
                                                      const fs::path& prefix) {
    if (!is_windows_path(text)) {
        return std::nullopt;
    }
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    std::string rest(text.substr(3));
    for (char& c : rest) {
        if (c == '\\') {
            c = '/';
        }
    }
    fs::path top;
    std::error_code ec;
    const fs::path dosdevices = prefix / "dosdevices";
    // Wine keeps one link per drive here, named in lower case with a colon. For C:\Games\a.exe in
    // prefix /p, the link "c:" commonly holds ../drive_c, which gives
    // /p/dosdevices/../drive_c/Games/a.exe and, normalised, /p/drive_c/Games/a.exe.
    const auto link =
        prefix.empty() ? fs::path() : fs::read_symlink(dosdevices / std::string{drive, ':'}, ec);
    if (!prefix.empty() && !ec && !link.empty()) {
        top = link.is_absolute() ? link : dosdevices / link;
    } else if (drive == 'z') {
        top = "/";
    } else {
        return std::nullopt;
    }
    return (top / rest).lexically_normal().string();
}

bool is_wine_loader(std::string_view file_name) {
    return file_name == "wine" || file_name == "wine64" || file_name == "wine-preloader" ||
           file_name == "wine64-preloader";
}

ProcProcessTable::ProcProcessTable(Filter filter) : filter_(std::move(filter)) {}

std::uint32_t ProcProcessTable::own_pid() {
    return static_cast<std::uint32_t>(::getpid());
}

std::vector<ProcessEntry> ProcProcessTable::scan() {
    std::vector<ProcessEntry> out;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) {
        return out;
    }
    while (const dirent* item = ::readdir(dir)) {
        std::uint32_t pid = 0;
        const std::string_view name = item->d_name;
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Takes only names that are a number throughout, which skips entries such as "self" or
        // "meminfo" and numbers too large for the type.
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size() || pid == 0) {
            continue;
        }
        // Asked before anything of the process is read; an empty filter lets every pid through.
        if (filter_ && !filter_(pid)) {
            continue;
        }
        // A process may end between the listing and these reads; it then yields no entry and the
        // scan goes on.
        if (auto entry = entry_of(pid)) {
            out.push_back(std::move(*entry));
        }
    }
    ::closedir(dir);
    return out;
}

ProcessOpening ProcProcessTable::open(const ProcessEntry& entry) {
    const int fd = open_pidfd(static_cast<pid_t>(entry.pid));
    if (fd < 0) {
        // The flag tells a process that is gone (ESRCH) from one that could not be opened for
        // another reason.
        return ProcessOpening{nullptr, errno == ESRCH};
    }
    // The pidfd names whatever had the pid when it was opened: only when that is still the
    // scanned process (same start time) may it be signalled.
    const auto now = stat_of(entry.pid);
    // The descriptor is opened before the start time is read; in the reverse order the pid could
    // change hands between check and opening.
    if (!now || now->start_time != entry.start_time) {
        ::close(fd);
        return ProcessOpening{nullptr, true};
    }
    const auto owner = owner_of(entry.pid);
    // Only processes of the launcher's own effective user are handed out; for others the
    // descriptor is closed and no object is returned.
    if (!owner || *owner != ::geteuid()) {
        ::close(fd);
        return ProcessOpening{};
    }
    return ProcessOpening{std::make_unique<PidfdProcess>(fd), false};
}

}  // namespace tw
