// Closing real processes through /proc and pidfds. Only processes this test started are looked
// at: the table is given a filter that the launcher's own table does not have.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "greyfold/close_greyfold.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "testing/temp_dir.hpp"

// Runs copies of a fake program under client names and folders, then checks what the closing code
// reports and which signal ended each copy. The fixture records the pid of each start; end_of
// reaps one and takes it off the record, so the destructor deals with just those left. Scans by
// the closing code pass through a wrapper that can hold them back, then through a table filtered
// by ancestry. The last test works on text and paths alone and starts no process.
extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Reads the fields after the last closing parenthesis, because the program name before it may hold
// spaces and parentheses itself. For "4242 (a) (b) c) S 1" the text left is " S 1", so the parent
// is 1. A process that is gone gives empty text and so no parent.
std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    pid_t ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2) {
        return std::nullopt;
    }
    return ppid;
}

// Processes whose line of parents leads to this test.
bool started_by_this_test(std::uint32_t pid) {
    const pid_t self = ::getpid();
    pid_t at = static_cast<pid_t>(pid);
    // Climbs one parent at a time and stops at pid 1, at a process that can no longer be read, or
    // after 16 steps. The test process itself does not count, since the first comparison is
    // already with a parent.
    for (int depth = 0; depth < 16 && at > 1; ++depth) {
        const auto parent = parent_of(at);
        if (!parent) {
            return false;
        }
        if (*parent == self) {
            return true;
        }
        at = *parent;
    }
    return false;
}

// Gives '?' when the stat text cannot be read or parsed, as after the process was reaped; 'Z' is a
// process that ended and still waits for its parent.
char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto stat = parse_proc_stat(text);
    return stat ? stat->state : '?';
}

// Tests the condition before looking at the clock, so it runs at least once, and once more after
// the last sleep. A timeout is only returned as false; the caller decides whether that fails the
// test.
template <class Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Waits before every scan until the test's restarting programs are up again, so a restart that
// comes a moment after a kill is seen by the next scan as it would be on a slower machine.
class SettledTable final : public ProcessTable {
  public:
    explicit SettledTable(ProcessTable& inner) : inner_(inner) {}
    std::vector<ProcessEntry> scan() override {
        // With no condition set the scan goes straight through. A wait that times out is not
        // reported here: the scan still runs and shows whatever is there.
        if (settle) {
            eventually(settle);
        }
        return inner_.scan();
    }
    std::uint32_t own_pid() override { return inner_.own_pid(); }
    ProcessOpening open(const ProcessEntry& entry) override { return inner_.open(entry); }
    std::function<bool()> settle;

  private:
    // Held by reference, so the wrapped table must outlive this object.
    ProcessTable& inner_;
};

class ProcClose : public ::testing::Test {
  protected:
    ~ProcClose() override {
        // A negative pid signals the whole process group, which reaches children of the started
        // program too. The wait then reaps the started process itself, so no zombie stays behind.
        for (pid_t pid : started_) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The fake program copied to `folder/name` (relative to the test's folder).
    fs::path place(const std::string& folder, const std::string& name) {
        // A real copy rather than a symbolic link: the system resolves links when it runs a
        // program, so a linked one would show the fake program's own path.
        const fs::path path = dir.path() / folder / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(TW_FAKE_GAME, path, fs::copy_options::overwrite_existing);
        // This replaces the whole mode, leaving other users no access; the test with another user
        // has to widen it again.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Starts the program with this argv; `action` as the fake program knows it. Waits until it
    // runs with its signal dispositions in place.
    pid_t start(const fs::path& program, std::vector<std::string> argv, const std::string& action,
                std::map<std::string, std::string> extra_env = {}) {
        // The number gives every start a report of its own. With a reused name, the wait below
        // would find the older file and end before the new program is ready.
        const fs::path report = dir.path() / ("report-" + std::to_string(reports_++));
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back("TW_FAKE_GAME_ACTION=" + action);
        env.push_back("TW_FAKE_GAME_REPORT=" + report.string());
        for (const auto& [k, v] : extra_env) {
            env.push_back(k + "=" + v);
        }
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        // Pointers are taken only once env is complete, because adding a string can move the
        // earlier ones. Both string vectors must stay untouched until the spawn call returns.
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // Each in a process group of its own, so the end of a test takes everything it started.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Group 0 means a new group whose id is the child's own pid, which is what lets the
        // destructor signal -pid. The attribute has effect only with the flag set below.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t pid = 0;
        // The program file and argv are separate, so argv[0] may be something other than the
        // file's path, as the Wine test needs. The call returns an error number itself, with 0 for
        // success.
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, &attr, args.data(), envp.data()),
                  0);
        posix_spawnattr_destroy(&attr);
        started_.push_back(pid);
        // A program told to exit at once is not waited for here; its test waits for the zombie
        // state instead.
        if (action != "exit:0") {
            EXPECT_TRUE(eventually([&] { return fs::exists(report); }));
        }
        return pid;
    }
    pid_t start(const fs::path& program, const std::string& action) {
        return start(program, {program.string()}, action);
    }

    // How a started process ended: the signal that ended it, 0 for a normal exit.
    int end_of(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Once reaped, the pid may be given to an unrelated process, so the destructor must no
        // longer find it in the list.
        std::erase(started_, pid);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Signal 0 only checks that the pid exists, and that holds for a zombie too, hence the look at
    // the state.
    bool alive(pid_t pid) { return ::kill(pid, 0) == 0 && state_of(pid) != 'Z'; }

    Result<Names> close(const std::vector<std::string>& keep = {}) {
        // Uses the wrapper and not the table directly, so a test's settle condition applies to
        // every scan made while closing.
        return close_greyfold_processes(settled, system_wait_clock(), keep, timing);
    }

    // The order matters: settled refers to table and so comes after it. Members go away only after
    // the destructor's body has ended the processes, and dir goes last.
    testing::TempDir dir;
    ProcProcessTable table{started_by_this_test};
    SettledTable settled{table};
    CloseTiming timing{6000ms, 1000ms, 50ms, 2};
    std::vector<pid_t> started_;
    int reports_ = 0;
};

// The kernel's short name would be "Lanternhall Lau", so the full 24 characters must come from
// elsewhere. Finding exactly one entry also shows that the filter hides the machine's other
// processes.
TEST_F(ProcClose, TheTableNamesProgramsByTheirPathNeverTheShortName) {
    const auto program = place("Lanternhall", "Lanternhall Launcher.exe");
    const pid_t pid = start(program, "wait");
    const auto entries = table.scan();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pid, static_cast<std::uint32_t>(pid));
    EXPECT_EQ(entries[0].name, "Lanternhall Launcher.exe");  // /proc/<pid>/comm cuts at 15 bytes
    EXPECT_EQ(entries[0].path, program.string());
}

// The running process outlives the removal of its file, and the "(deleted)" mark must not keep its
// name from being recognised. SIGTERM as the ending shows that no force was needed.
TEST_F(ProcClose, ClosingOnTheRequest) {
    const auto program = place("Lanternhall", "Lanternhall Launcher.exe");
    const pid_t pid = start(program, "wait");
    fs::remove(program);  // a program replaced on disk shows as "(deleted)"
    EXPECT_EQ(close(), Names{"Lanternhall"});
    EXPECT_EQ(end_of(pid), SIGTERM);
}

// Ending by SIGKILL shows the step from request to force. It relies on start returning only after
// the program ignores SIGTERM; otherwise the request alone could end it.
TEST_F(ProcClose, EndingWhatIgnoresTheRequest) {
    const pid_t pid = start(place("old/Cairnfall/_live_", "Cairnfall.exe"), "ignore-term");
    EXPECT_EQ(close(), Names{"Cairnfall"});
    EXPECT_EQ(end_of(pid), SIGKILL);
}

// With one restart the client runs twice and closing succeeds; with two it runs three times and
// closing gives up with the message for the user.
TEST_F(ProcClose, ARestartIsClosedAgainASecondIsRefused) {
    const auto program = place("Lanternhall", "Lanternhall.exe");
    for (int restarts : {1, 2}) {
        SCOPED_TRACE(restarts);
        // A supervisor that starts the client again each time it ends.
        std::string loop = "for i in";
        // The list has one number more than there are restarts: "0 1" for one restart, "0 1 2" for
        // two. The first number is the initial run.
        for (int i = 0; i <= restarts; ++i) {
            loop += " " + std::to_string(i);
        }
        // The shell sets $0 to the argument after the script, here the client's path. exec keeps
        // the supervisor's pid, so the same process is later listed as sleep.
        loop += "; do \"$0\"; done; exec sleep 600";
        // The shell hands its environment on, so the report that start waits for comes from the
        // first client, which is therefore up before closing begins.
        const pid_t supervisor = start("/bin/sh", {"sh", "-c", loop, program.string()}, "wait");
        // Up again, or done restarting (the supervisor has turned into its final sleep).
        settled.settle = [&] {
            // Scans the inner table; going through settled would call this condition again from
            // within itself.
            for (const ProcessEntry& e : table.scan()) {
                if (e.name == "Lanternhall.exe" ||
                    (e.pid == static_cast<std::uint32_t>(supervisor) && e.name == "sleep")) {
                    return true;
                }
            }
            return false;
        };
        const auto result = close();
        if (restarts == 1) {
            EXPECT_EQ(result, Names{"Lanternhall"});
        } else {
            EXPECT_EQ(result,
                      fail("Close Lanternhall before playing Cairnfall 1. Tarnwick could not close "
                           "it for you, so the game was not started."));
        }
        // The condition refers to this round's supervisor, a local variable, so it must not remain
        // set after the round.
        settled.settle = nullptr;
        ::kill(-supervisor, SIGKILL);  // the supervisor and whatever it runs
        end_of(supervisor);
        // The next round must begin with nothing from this one still listed.
        eventually([&] { return table.scan().empty(); });
    }
}

// Three outcomes side by side: a client below a kept folder stays, Agent.exe inside a Lanternhall
// folder is closed under that client's name, and a program of the same name elsewhere stays,
// because the name alone is not enough.
TEST_F(ProcClose, KeptFoldersAndTheAuxiliaryProgram) {
    const auto kept = place("Tarnwick Games/cf1/Cairnfall/_live_", "Cairnfall.exe");
    const pid_t kept_pid = start(kept, "wait");
    const pid_t inside = start(place("ProgramData/Lanternhall/Agent", "Agent.exe"), "wait");
    const pid_t outside = start(place("tools", "agent.exe"), "wait");
    EXPECT_EQ(close({(dir.path() / "Tarnwick Games").string()}), Names{"Lanternhall"});
    EXPECT_EQ(end_of(inside), SIGTERM);
    EXPECT_TRUE(alive(kept_pid));
    EXPECT_TRUE(alive(outside));
}

TEST_F(ProcClose, AnEndedProcessNotYetReapedCountsAsGone) {
    const pid_t zombie = start(place("old", "Cairnfall.exe"), "exit:0");
    // The zombie lasts because nothing reaps it before end_of below.
    ASSERT_TRUE(eventually([&] { return state_of(zombie) == 'Z'; }));
    // It has no program left to read; were it looked at, a Cairnfall without a readable path
    // would block the launch.
    EXPECT_EQ(close(), Names{});
    EXPECT_EQ(end_of(zombie), 0);
}

// Here the running file is the loader for both processes, so the client can be told only from
// argv[0]. No file exists at either Windows path; the translated text alone decides.
TEST_F(ProcClose, ProgramsRunByWineAreKnownByTheirWindowsPath) {
    const fs::path loader = place("wine/bin", "wine64-preloader");
    const fs::path prefix = dir.path() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c/Games");
    // The link is relative to dosdevices, so C: leads to drive_c in the same prefix.
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    std::string client_path = (dir.path() / "Lanternhall/Lanternhall.exe").string();
    std::replace(client_path.begin(), client_path.end(), '/', '\\');
    const pid_t client = start(loader, {"Z:" + client_path}, "wait");
    // WINEPREFIX is what ties C: to this prefix: the path becomes
    // drive_c/Games/Cairnfall/Cairnfall.exe there, inside the folder kept below.
    const pid_t kept = start(loader, {"C:\\Games\\Cairnfall\\Cairnfall.exe"}, "wait",
                             {{"WINEPREFIX", prefix.string()}});

    const auto entries = table.scan();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(close({(prefix / "drive_c/Games").string()}), Names{"Lanternhall"});
    EXPECT_EQ(end_of(client), SIGTERM);
    EXPECT_TRUE(alive(kept));
}

TEST_F(ProcClose, AnotherUsersProgramIsSeenButNeverSignalled) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    // A folder the other user may enter, with the client in it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path program = place("shared/Lanternhall", "Lanternhall.exe");
    // Opens each folder between the program and the test's folder, here Lanternhall and shared.
    // Every folder on the way needs the execute bit, or the other user cannot reach the program.
    for (fs::path at = program.parent_path(); at != dir.path(); at = at.parent_path()) {
        fs::permissions(at, fs::perms::owner_all | fs::perms::others_exec);
    }
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Forked by hand because the user must change between fork and exec. If a step fails the child
    // leaves through _exit, so it runs none of the test's own clean-up.
    const pid_t theirs = ::fork();
    if (theirs == 0) {
        ::setpgid(0, 0);
        // The group goes first: once the user is no longer root, changing the group would be
        // refused.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            ::setenv("TW_FAKE_GAME_ACTION", "wait", 1);
            ::execl(program.c_str(), program.c_str(), nullptr);
        }
        ::_exit(127);
    }
    started_.push_back(theirs);
    // Until exec the child is still a copy of the test program, so the wait is for the client's
    // name and not just for one entry.
    ASSERT_TRUE(eventually([&] {
        const auto entries = table.scan();
        return entries.size() == 1 && entries[0].name == "Lanternhall.exe";
    }));
    const auto entry = table.scan().front();
    const ProcessOpening opening = table.open(entry);
    // No handle and not gone together mean a live process that may not be touched, as opposed to
    // one that has ended meanwhile.
    EXPECT_FALSE(opening.handle);
    EXPECT_FALSE(opening.gone);
    timing.budget = 1500ms;
    timing.grace = 500ms;
    EXPECT_EQ(close(), fail("Close Lanternhall before playing Cairnfall 1. Tarnwick could not "
                            "close it for you, so the game was not started."));
    EXPECT_TRUE(alive(theirs));
}

TEST(ProcTableText, StatAndWindowsPaths) {
    // The name here is "a) (b) c", so a parser that stops at the first closing parenthesis would
    // read the wrong state. The start time is the 22nd field; the short line further down ends
    // long before it and gives nothing.
    const auto stat = parse_proc_stat(
        "4242 (a) (b) c) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 100 1\n");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->start_time, 987654u);
    EXPECT_FALSE(parse_proc_stat("4242 (x) S 1 2"));

    testing::TempDir dir;
    const fs::path prefix = dir.path();
    fs::create_directories(prefix / "dosdevices");
    // drive_c is never created, so the C: case must resolve from the link's text without its
    // target existing.
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_symlink("/mnt/games", prefix / "dosdevices/d:");
    struct Case {
        std::string windows;
        std::optional<std::string> linux_path;
    };
    // Z: works in either letter case and with either slash, and needs no link. A drive without a
    // link, a bare name and a network share have no Linux path.
    const Case cases[] = {
        {"Z:\\home\\ada\\Lanternhall\\Lanternhall.exe", "/home/ada/Lanternhall/Lanternhall.exe"},
        {"z:/home/ada/x.exe", "/home/ada/x.exe"},
        {"C:\\Program Files\\Lanternhall\\Lanternhall.exe",
         (prefix / "drive_c/Program Files/Lanternhall/Lanternhall.exe").string()},
        {"D:\\Cairnfall\\Cairnfall.exe", "/mnt/games/Cairnfall/Cairnfall.exe"},
        {"E:\\x.exe", std::nullopt},
        {"Lanternhall.exe", std::nullopt},
        {"\\\\server\\share\\x.exe", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linux_path_of_windows_path(c.windows, prefix), c.linux_path) << c.windows;
    }
    // The ".." is resolved, so /a/../b.exe becomes /b.exe, and Z: needs no prefix for it.
    EXPECT_EQ(linux_path_of_windows_path("Z:\\a\\..\\b.exe", {}), "/b.exe");
    EXPECT_TRUE(is_wine_loader("wine64-preloader"));
    // Starting with "wine" is not enough to count as the loader.
    EXPECT_FALSE(is_wine_loader("winecfg"));
}

}  // namespace
}  // namespace tw
