// The install of a new launcher on a copy in a temporary folder: update_install over the Linux
// self-update, the start-hidden marker and the single-instance claim, with a small test program
// taking the place of the copy.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/running_instance.hpp"
#include "app/update_marker.hpp"
#include "command/command_table.hpp"
#include "platform/linux/linux_self_update.hpp"
#include "testing/elf_bytes.hpp"
#include "testing/fake_desktop_services.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/minisign_cli.hpp"
#include "testing/temp_dir.hpp"
#include "updater/updater_commands.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the old
// program runs with the test's own environment.
extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;

// One program plays both parts: padded with different bytes it is the installed launcher as well
// as the update.
const std::string kProbe = std::string(TW_BINARY_DIR) + "/testing/tw_update_probe";
const std::string kIdentifier = "uk.tarnwick.launcher";

// Polls every 20 ms until `done` holds or the limit has passed. The condition is looked at before
// the clock, so it is tried at least once.
bool wait_for(const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether another holder could take the single-instance lock now.
bool lock_is_free(const fs::path& folder) {
    // A flock belongs to the opened file, not to the process, so this second opening conflicts
    // with the fixture's claim even though both are in the same process.
    const int fd = ::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. If the lock was free this call
    // has taken it, and the close that follows gives it back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Sets up the launcher as if it were running: a program path in a temporary folder, a held
// single-instance claim and the real Linux self-update behind the updater commands. A test puts
// something at `program`, calls pend with a package and then install.
struct Install : ::testing::Test {
    testing::TempDir dir;
    fs::path bin = dir.path() / "bin";
    fs::path program = bin / "tarnwick-launcher";
    fs::path instance_folder = dir.path() / "instance";
    fs::path marker = dir.path() / "data" / kIdentifier / "start-hidden";
    fs::path probe_out = dir.path() / "probe.out";
    RunningInstance instance{instance_folder, [](LaunchArgs) {}};
    testing::FakeHttpClient http;
    testing::FakeOwnProcess process;
    // Counts the requests to exit, so the test process itself stays alive to look at the result.
    std::atomic<int> exits{0};
    std::unique_ptr<LinuxSelfUpdate> platform;
    Pending pending;
    Games games{fs::path("/nowhere/installs.json")};
    testing::FakeWindowSystem windows;
    StartHiddenInstallMarker update_marker{
        [this] { return std::optional<fs::path>(dir.path() / "data" / kIdentifier); }};
    testing::InlineTaskRunner tasks;
    std::vector<std::string> lines;
    CommandTable table;

    void SetUp() override {
        ::setenv("TW_PROBE_OUT", probe_out.c_str(), 1);
        ::setenv("TW_PROBE_INSTANCE", instance_folder.c_str(), 1);
        fs::create_directories(bin);
        // The first entry is the program; the other two are what the new program is expected to be
        // started with again.
        process.args = {program.string(), "--minimized", "--autostart"};
        LinuxSelfUpdateOptions options{"TarnwickLauncher/0.3.27", true, program};
        // These hooks let the installer give up the claim before the new program starts and take
        // it back if that start fails. The tests see the outcome through lock_is_free and the
        // probe's report.
        options.release_instance = [this] { instance.release(); };
        options.take_back_instance = [this] { return instance.take_back(); };
        options.exit_launcher = [this] { ++exits; };
        platform = std::make_unique<LinuxSelfUpdate>(http, process, std::move(options));
        windows.add("main", true);
        register_updater_commands(
            table, UpdaterServices{*platform, pending, games, windows, update_marker, process,
                                   tasks, UpdaterSettings{"e", "k", "0.3.27"},
                                   [this](const std::string& line) { lines.push_back(line); }});
        // Done last and required to succeed: the tests about a kept claim mean nothing unless this
        // process holds the lock first.
        ASSERT_EQ(instance.claim(process.args), Result<bool>(true));
    }

    // Makes an update ready to install: the record is offered first, because the package is stored
    // under the serial that the offer gave it.
    void pend(const std::string& package) {
        UpdateRecord record;
        record.version = "0.4.0";
        record.installer_args = {"--updated"};
        pending.offer(record);
        ASSERT_TRUE(pending.store_package(pending.update()->serial,
                                          std::make_shared<const std::string>(package)));
    }
    // Runs the command's body directly on the test's thread, so the answer is there on return.
    Answer install(bool manual) {
        return table.find("update_install")
            ->body(Payload(Json{{"manual", manual}}), CallContext{"main"});
    }
    // Names everything in the program's folder except the program, so that temporary files of the
    // install show up.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(bin)) {
            if (entry.path() != program) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(Install, TheNewProgramTakesThePlaceAndStartsWithTheOldArgumentsAndUpdated) {
    const std::string probe = testing::read_file_bytes(kProbe);
    ASSERT_FALSE(probe.empty());
    // Old and new differ in size and bytes, so a half-written file at the path would show.
    const std::string old_bytes = probe + std::string(1 << 20, 'o');
    // An ELF program still runs with extra bytes after its end. The 48 MiB of padding makes the
    // write long enough for the watcher to catch a file that was being filled in place.
    const std::string new_bytes = probe + std::string(48 << 20, 'n');
    testing::write_file_bytes(program, old_bytes);
    // The mode is checked again after the install, to show that the new file takes it over from
    // the old one.
    fs::permissions(program, fs::perms(0750));

    // A process running the old file.
    const fs::path go = dir.path() / "go";
    std::vector<std::string> old_args = {program.string(), "--probe-wait", go.string()};
    std::vector<char*> argv;
    // The pointers lead into old_args, which must stay unchanged until the spawn. The null added
    // after the loop marks the end of the list.
    for (auto& a : old_args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t old_pid = 0;
    ASSERT_EQ(::posix_spawn(&old_pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // Whatever stands at the program path is always one whole program or the other.
    std::atomic<bool> watching{true};
    std::atomic<int> looks{0}, partial{0};
    std::thread watcher([&] {
        while (watching) {
            const std::string seen = testing::read_file_bytes(program);
            // A read that matches neither program in full counts as partial, whether it came out
            // short or mixed.
            if (seen != old_bytes && seen != new_bytes) {
                ++partial;
            }
            ++looks;
        }
    });

    pend(new_bytes);
    EXPECT_EQ(install(true), Answer(Json(true)));
    EXPECT_EQ(exits.load(), 1);
    // At least three looks are needed before a count of zero partial reads says anything.
    ASSERT_TRUE(wait_for([&] { return looks.load() > 2; }));
    watching = false;
    watcher.join();
    EXPECT_EQ(partial.load(), 0) << "of " << looks.load() << " looks";

    ASSERT_TRUE(wait_for([&] { return fs::exists(probe_out); })) << "the new program did not start";
    // The old arguments come back without the program path, followed by the record's "--updated".
    // The last line is the probe's word that the claim had been let go by the time it looked.
    EXPECT_EQ(testing::read_file_bytes(probe_out),
              "--minimized\n--autostart\n--updated\ninstance free\n");
    EXPECT_TRUE(testing::read_file_bytes(program) == new_bytes);
    EXPECT_EQ(fs::status(program).permissions(), fs::perms(0750));
    EXPECT_TRUE(leftovers().empty());
    const std::string word = testing::read_file_bytes(marker);
    // The fixture added the main window as visible, and the marker carries that over to the new
    // program.
    EXPECT_TRUE(word.ends_with(" shown")) << word;
    EXPECT_TRUE(lines.empty());

    // The old program went on after its file was replaced.
    testing::write_file_bytes(go, "");
    int status = 0;
    // Waits for the old process to end, so its exit status and its .done file are final when they
    // are read.
    ASSERT_EQ(::waitpid(old_pid, &status, 0), old_pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::read_file_bytes(go.string() + ".done"), "went on");
}

TEST_F(Install, AProgramPathThatIsAFolderLeavesItAndNoMarker) {
    // A folder with a file in it stands where the program should be; the file shows whether the
    // folder was touched.
    fs::create_directories(program);
    testing::write_file_bytes(program / "kept", "x");
    pend(testing::read_file_bytes(kProbe));
    const Answer answer = install(true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "could not replace " + program.string() + ": it is not a regular file");
    // The failure is both answered to the caller and written to the log, with the same text.
    EXPECT_EQ(lines, std::vector<std::string>{"update install failed: " + answer.error()});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::is_directory(program));
    EXPECT_EQ(testing::read_file_bytes(program / "kept"), "x");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(lock_is_free(instance_folder)) << "the claim was never let go";
    EXPECT_EQ(exits.load(), 0);
    EXPECT_FALSE(fs::exists(probe_out));
}

TEST_F(Install, AProgramThatDoesNotStartLeavesTheLauncherRunningWithItsClaim) {
    testing::write_file_bytes(program, "old");
    fs::permissions(program, fs::perms(0755));
    // An ELF header the system cannot load.
    pend(testing::elf_program_bytes("no program headers"));
    const Answer answer = install(false);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "could not start " + program.string() + ": Exec format error (os error 8)");
    // A marker left behind would wrongly tell the next ordinary start that it follows an update.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(lock_is_free(instance_folder)) << "the claim was taken back";
    EXPECT_EQ(exits.load(), 0);
}

TEST_F(Install, APackageThatIsNoProgramReplacesNothing) {
    testing::write_file_bytes(program, "old");
    // Linux could run this script, so the refusal has to come from the check of the package and
    // not from a failed start. The old bytes at the path show that it came before the replacement.
    pend("#!/bin/sh\necho replaced\n");
    EXPECT_EQ(install(true).error(), "the update package is not a Linux x86-64 program");
    EXPECT_EQ(testing::read_file_bytes(program), "old");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace tw
