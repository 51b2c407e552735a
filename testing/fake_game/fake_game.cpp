// A stand-in for a game program. It writes what it was started with (arguments, environment,
// working folder, open descriptors, signal dispositions and mask, session) as JSON to the file
// that TW_FAKE_GAME_REPORT names, then does what TW_FAKE_GAME_ACTION says:
//   exit:N (the default is exit:0)  end with exit code N
//   segv | abort                    crash with SIGSEGV or by abort()
//   wait                            wait for a signal, every disposition as it was inherited
//   ignore-term                     the same with SIGTERM ignored (only SIGKILL ends it)
// With TW_FAKE_GAME_LEAVE set it first writes TW_FAKE_GAME_LEAVE_TEXT to that path (folders
// created), as a game leaves a crash folder or log behind. Copied under another name it plays
// any program: a game's executable, a partner client, a compatibility runner.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

nlohmann::json open_descriptors() {
    nlohmann::json fds = nlohmann::json::array();
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd != own) {
            fds.push_back(fd);
        }
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

nlohmann::json signal_state() {
    nlohmann::json ignored = nlohmann::json::array();
    nlohmann::json handled = nlohmann::json::array();
    nlohmann::json blocked = nlohmann::json::array();
    sigset_t mask;
    sigemptyset(&mask);
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int sig = 1; sig < SIGRTMIN; ++sig) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) {
            continue;
        }
        if (current.sa_handler == SIG_IGN) {
            ignored.push_back(sig);
        } else if (current.sa_handler != SIG_DFL) {
            handled.push_back(sig);
        }
        if (sigismember(&mask, sig) == 1) {
            blocked.push_back(sig);
        }
    }
    return {{"ignored", ignored}, {"handled", handled}, {"blocked", blocked}};
}

void write_report(int argc, char** argv, const std::string& path) {
    nlohmann::json report;
    report["argv"] = nlohmann::json::array();
    for (int i = 0; i < argc; ++i) {
        report["argv"].push_back(argv[i]);
    }
    report["environment"] = nlohmann::json::object();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const auto eq = text.find('=');
        report["environment"][std::string(text.substr(0, eq))] =
            eq == std::string_view::npos ? "" : std::string(text.substr(eq + 1));
    }
    std::error_code ec;
    report["cwd"] = std::filesystem::current_path(ec).string();
    report["fds"] = open_descriptors();
    report["signals"] = signal_state();
    report["pid"] = ::getpid();
    report["session"] = ::getsid(0);
    // Written beside and renamed, so a reader never sees half a report.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << report.dump(2) << '\n';
    }
    std::rename(temporary.c_str(), path.c_str());
}

void leave_file() {
    const char* path = std::getenv("TW_FAKE_GAME_LEAVE");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << env_or("TW_FAKE_GAME_LEAVE_TEXT", "");
}

[[noreturn]] void wait_for_signals() {
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string report = env_or("TW_FAKE_GAME_REPORT", "");
    const std::string action = env_or("TW_FAKE_GAME_ACTION", "exit:0");
    // Ignoring comes before the report, so a reader of the report knows SIGTERM no longer ends it.
    if (action == "ignore-term") {
        ::signal(SIGTERM, SIG_IGN);
    }
    leave_file();
    if (!report.empty()) {
        write_report(argc, argv, report);
    }
    if (action.rfind("exit:", 0) == 0) {
        return std::atoi(action.c_str() + 5);
    }
    if (action == "segv") {
        ::raise(SIGSEGV);
    } else if (action == "abort") {
        std::abort();
    } else if (action == "wait") {
        wait_for_signals();
    } else if (action == "ignore-term") {
        wait_for_signals();
    }
    std::fprintf(stderr, "fake game: unknown action %s\n", action.c_str());
    return 99;
}
