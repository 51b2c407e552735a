// The self-update's commands over a scripted platform and an in-memory window system: what each
// answers, what Pending keeps, which marker the install leaves and what reaches standard error.
#include <gtest/gtest.h>

#include <thread>

#include "command/command_table.hpp"
#include "testing/fake_desktop_services.hpp"
#include "testing/fake_self_update.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/temp_dir.hpp"
#include "updater/updater_commands.hpp"

namespace tw {
namespace {

using testing::FakeSelfUpdate;

// Runs the update commands without network or files to replace: tests queue the results that the
// fake platform hands back, call commands by name through the table, and read what was prepared,
// downloaded, installed and logged. The fixture's commands share one pending state, so a check has
// to find a record before a download, and a download has to succeed before an install. The marker
// double logs its calls in order, which lets a test tell a note that was never written from one
// written and taken back.
class RecordingMarker final : public InstallMarker {
  public:
    std::vector<std::string> log;
    void write(WindowWord word) override {
        log.push_back(word == WindowWord::Shown ? "write shown" : "write hidden");
    }
    void remove() override { log.push_back("remove"); }
};

// The services are given to the commands at set-up and used on every later call, so the fixture's
// members must live as long as the table. The directory stands before the games because their file
// path is built from it.
struct Updater : ::testing::Test {
    FakeSelfUpdate platform;
    Pending pending;
    testing::TempDir dir;
    Games games{dir.path() / "installs.json"};
    testing::FakeWindowSystem windows;
    RecordingMarker marker;
    testing::FakeOwnProcess process;
    testing::InlineTaskRunner tasks;
    std::vector<std::string> lines;
    CommandTable table;

    void SetUp() override {
        // By default "main" is visible and focused, so an install that goes ahead notes "shown"
        // whoever asked, unless a test changes the window.
        windows.add("main", true);
        windows.windows["main"].focused = true;
        register_updater_commands(
            table, UpdaterServices{platform, pending, games, windows, marker, process, tasks,
                                   UpdaterSettings{"https://games.example/u/{{target}}/"
                                                   "{{current_version}}",
                                                   "KEY", "0.3.27"},
                                   [this](const std::string& line) { lines.push_back(line); }});
    }

    // Answers as the table would to "main". Asynchronous commands are only queued by their start,
    // so the tasks are run before the reply is looked at, and a missing reply fails the test by
    // name.
    Answer call(std::string_view name, Json args = Json::object()) {
        const Command* command = table.find(name);
        EXPECT_NE(command, nullptr) << name;
        if (command->runs != RunsOn::Async) {
            return command->body(Payload(std::move(args)), CallContext{"main"});
        }
        std::optional<Answer> answer;
        command->start(Payload(std::move(args)), CallContext{"main"},
                       Reply(std::string(name), [&](Answer a) { answer = std::move(a); }));
        tasks.run_all();
        EXPECT_TRUE(answer) << name << " did not answer";
        return answer.value_or(fail("no answer"));
    }
    Answer check(std::uint64_t secs = 15) { return call("update_check", {{"secs", secs}}); }
    Answer download() { return call("update_download"); }
    // The default null stands for a caller that did not say whether the user asked.
    Answer install(Json manual = nullptr) { return call("update_install", {{"manual", manual}}); }

    // Queues a result for a later check; with nothing queued, a check answers null as if no update
    // existed.
    void offer(const std::string& version) {
        platform.checks.emplace_back(FakeSelfUpdate::record(version));
    }
    void serve(const std::string& bytes) {
        platform.downloads.emplace_back(FakeSelfUpdate::bytes(bytes));
    }
    // A check that finds `version` and a download of `bytes` for it.
    void fetch(const std::string& version, const std::string& bytes) {
        offer(version);
        ASSERT_EQ(check(), Answer(Json(version)));
        serve(bytes);
        ASSERT_EQ(download(), Answer(Json(nullptr)));
    }
    // Bounds-checked, so a test that expected an install which never happened fails with an
    // exception instead of reading past the end.
    std::string installed_bytes(std::size_t i = 0) const {
        return *platform.installed.at(i).second;
    }
};

// The seconds are clamped, not refused: 0 becomes 1 and 600 becomes 60. The largest 64-bit value
// must also give 60, which holds only if the limit is applied before the number turns into a
// signed duration.
TEST_F(Updater, CheckTimeOutIsOneToSixtySeconds) {
    for (const auto& [secs, expected] : std::vector<std::pair<std::uint64_t, int>>{
             {0, 1}, {1, 1}, {4, 4}, {60, 60}, {600, 60}, {UINT64_MAX, 60}}) {
        ASSERT_EQ(check(secs), Answer(Json(nullptr)));
        EXPECT_EQ(platform.prepared.back().timeout, std::chrono::seconds(expected)) << secs;
    }
    // The placeholders reach the platform untouched; filling them in is its job, not the
    // command's.
    EXPECT_EQ(platform.prepared.back().endpoint,
              "https://games.example/u/{{target}}/{{current_version}}");
    EXPECT_EQ(platform.prepared.back().current_version, "0.3.27");
    EXPECT_EQ(platform.prepared.back().public_key, "KEY");
    // Goes through the general call because the helper takes an unsigned number, where -1 would
    // wrap to the largest value and be clamped to 60.
    EXPECT_EQ(call("update_check", {{"secs", -1}}).error(),
              "invalid args `secs` for command `update_check`: invalid value: integer `-1`, "
              "expected u64");
}

// The installer gets "--updated" unless the program was already started with exactly that word;
// other arguments are not passed on. The match is exact, so "--Updated" and "--updated=1" do not
// count.
TEST_F(Updater, InstallerArgumentsGainUpdatedOnlyOnce) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> installer;
    };
    const std::string prog = "/opt/tarnwick/tarnwick-launcher";
    // Raised before use, so the cases offer 0.4.0 up to 0.9.0. Each must be higher than the last,
    // or the pending record would stay the first one and show its arguments.
    int minor = 3;
    for (const Case& c : std::vector<Case>{
             {{prog}, {"--updated"}},
             {{prog, "--minimized", "--autostart"}, {"--updated"}},
             {{prog, "--updated"}, {}},
             {{prog, "--autostart", "--updated"}, {}},
             {{"--updated"}, {}},  // the program path counts too
             {{prog, "--Updated", "--updated=1"}, {"--updated"}},
         }) {
        process.args = c.args;
        offer("0." + std::to_string(++minor) + ".0");
        ASSERT_TRUE(check());
        EXPECT_EQ(platform.prepared.back().installer_args, c.installer) << c.args.back();
        EXPECT_EQ(pending.update()->record.installer_args, c.installer);
    }
}

// A failure while preparing is answered but not logged; one from the check itself is both answered
// and logged. Neither leaves a pending record.
TEST_F(Updater, CheckFailuresAnswerTheirTextAndOnlyARunningCheckWritesALine) {
    platform.prepare_error = "the update key does not read: not base64";
    EXPECT_EQ(check().error(), "the update key does not read: not base64");
    EXPECT_TRUE(lines.empty());

    platform.prepare_error.reset();
    platform.checks.emplace_back(fail("Could not fetch a valid release JSON from the remote"));
    EXPECT_EQ(check().error(), "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(lines, std::vector<std::string>{
                         "update check failed: Could not fetch a valid release JSON from the "
                         "remote"});
    EXPECT_FALSE(pending.update());
}

// The fixture gives no download time-out, so this is the default of the settings, 900 seconds,
// copied into the record by the check.
TEST_F(Updater, FoundUpdateGetsTheDownloadTimeOut) {
    offer("0.4.0");
    EXPECT_EQ(check(), Answer(Json("0.4.0")));
    EXPECT_EQ(pending.update()->record.download_timeout, std::chrono::seconds(900));
}

// An equal version does not replace the held record, so its serial stays and the package stored
// under that serial remains valid. The second record's different address must therefore vanish.
TEST_F(Updater, SameVersionAgainKeepsTheRecordAndItsPackage) {
    fetch("0.4.0", "package A");
    auto second = FakeSelfUpdate::record("0.4.0");
    second.url = "https://elsewhere.example/other";
    platform.checks.emplace_back(second);
    EXPECT_EQ(check(), Answer(Json("0.4.0")));
    EXPECT_EQ(pending.update()->record.url, "https://games.example/packages/0.4.0");
    // No second package is queued: the download must answer success from the stored one without
    // asking the platform.
    EXPECT_EQ(download(), Answer(Json(nullptr)));
    EXPECT_EQ(platform.downloaded.size(), 1u) << "the kept package is not fetched again";
    EXPECT_EQ(install(true), Answer(Json(true)));
    EXPECT_EQ(installed_bytes(), "package A");
}

// Accepting 0.5.0 gives the pending record a new serial, which clears the package stored for
// 0.4.0. Until another download the install has nothing to use and must stop before it writes a
// note.
TEST_F(Updater, NewerVersionDropsThePackageOfTheOlder) {
    fetch("0.4.0", "package A");
    offer("0.5.0");
    EXPECT_EQ(check(), Answer(Json("0.5.0")));
    EXPECT_EQ(install(true).error(), "update not downloaded");
    EXPECT_TRUE(marker.log.empty());
    serve("package B");
    EXPECT_EQ(download(), Answer(Json(nullptr)));
    EXPECT_EQ(platform.downloaded.back().version, "0.5.0");
    EXPECT_EQ(install(true), Answer(Json(true)));
    EXPECT_EQ(platform.installed.at(0).first.version, "0.5.0");
    EXPECT_EQ(installed_bytes(), "package B");
}

TEST_F(Updater, LaterChecksThatFindNothingOrLessKeepTheUpdateAndItsPackage) {
    fetch("0.5.0", "package B");
    struct Case {
        const char* what;
        std::optional<std::string> found;
    };
    // By semantic versioning a pre-release ranks below its release and build metadata does not
    // count, so 0.5.0-rc.1 is lower than 0.5.0 and 0.5.0+2 is equal; neither is strictly higher.
    for (const Case& c : std::vector<Case>{{"nothing", std::nullopt},
                                           {"an older record", "0.4.0"},
                                           {"a pre-release of it", "0.5.0-rc.1"},
                                           {"the same version with another build", "0.5.0+2"}}) {
        if (c.found) {
            offer(*c.found);
            // The answer names the update that would be installed.
            EXPECT_EQ(check(), Answer(Json("0.5.0"))) << c.what;
        } else {
            // The answer reports what this check found, not what is pending, so null comes back
            // although 0.5.0 is still ready to install.
            EXPECT_EQ(check(), Answer(Json(nullptr))) << c.what;
        }
        EXPECT_EQ(pending.update()->record.version, "0.5.0") << c.what;
    }
    EXPECT_EQ(download(), Answer(Json(nullptr)));
    EXPECT_EQ(platform.downloaded.size(), 1u);
    EXPECT_EQ(install(true), Answer(Json(true)));
    EXPECT_EQ(installed_bytes(), "package B");
}

TEST_F(Updater, DownloadFailuresLeavePendingAsItWas) {
    // Refused before the platform is asked, so nothing is logged as a failed download.
    EXPECT_EQ(download().error(), "no update checked");
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(platform.downloaded.empty());

    offer("0.4.0");
    ASSERT_TRUE(check());
    platform.downloads.emplace_back(fail("Download request failed with status: 404"));
    EXPECT_EQ(download().error(), "Download request failed with status: 404");
    EXPECT_EQ(lines, std::vector<std::string>{
                         "update download failed: Download request failed with status: 404"});
    EXPECT_EQ(install(true).error(), "update not downloaded");
    // Both downloads ran as long tasks, the refused one included, while the check does not appear
    // among them.
    EXPECT_EQ(tasks.long_runs(), std::deque<std::string>({"update-download", "update-download"}));
}

// A package fetched for a record that a newer check replaced meanwhile is never stored: the
// bytes installed are always the bytes verified for the record being installed.
TEST(UpdaterRace, PackageOfAReplacedRecordIsDropped) {
    FakeSelfUpdate platform;
    Pending pending;
    testing::TempDir dir;
    Games games{dir.path() / "installs.json"};
    testing::FakeWindowSystem windows;
    RecordingMarker marker;
    testing::FakeOwnProcess process;
    testing::InlineTaskRunner tasks;
    std::vector<std::string> lines;
    // The download runs on a second thread and may write a line while this thread is in a command,
    // so the list is guarded.
    std::mutex lines_mutex;
    CommandTable table;
    register_updater_commands(
        table, UpdaterServices{platform, pending, games, windows, marker, process, tasks,
                               UpdaterSettings{"e", "k", "0.3.27"}, [&](const std::string& line) {
                                   std::lock_guard lock(lines_mutex);
                                   lines.push_back(line);
                               }});
    // Calls the body directly, which suits only commands that are not asynchronous; the download
    // is therefore started by hand below.
    const auto run = [&](std::string_view name, Json args) {
        return table.find(name)->body(Payload(std::move(args)), CallContext{"main"});
    };
    platform.checks.emplace_back(FakeSelfUpdate::record("0.4.0"));
    ASSERT_EQ(run("update_check", {{"secs", 5}}), Answer(Json("0.4.0")));

    platform.downloads.emplace_back(FakeSelfUpdate::bytes("package A"));
    // Keeps the platform's download from finishing until it is released, which fixes the
    // interleaving instead of leaving it to timing.
    platform.hold_downloads();
    std::optional<Answer> answer;
    table.find("update_download")
        ->start(Payload(Json::object()), CallContext{"main"},
                Reply("update_download", [&](Answer a) { answer = std::move(a); }));
    std::thread downloading([&] { tasks.run_all(); });
    // The newer record may be offered only once the download is under way; otherwise the download
    // could pick up 0.5.0 itself and no replacement would take place.
    ASSERT_TRUE(platform.wait_for_downloads(1));

    // The pending serial moves from 1 to 2 here. When the held download finishes, storing its
    // package under serial 1 is refused.
    platform.checks.emplace_back(FakeSelfUpdate::record("0.5.0"));
    EXPECT_EQ(run("update_check", {{"secs", 5}}), Answer(Json("0.5.0")));
    platform.release_downloads();
    // Joining comes after the release, or both threads would wait for ever. It also makes the
    // reply written by the other thread visible to the checks below.
    downloading.join();

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(), "a newer update was found while this one downloaded");
    EXPECT_EQ(lines, std::vector<std::string>{"update download failed: a newer update was found "
                                              "while this one downloaded"});
    EXPECT_EQ(run("update_install", {{"manual", true}}).error(), "update not downloaded");
    EXPECT_TRUE(platform.installed.empty());
}

// Two kinds of refusal: having nothing to install is an error, while a game that runs or is
// starting answers false, meaning not now. Neither writes a note or a line.
TEST_F(Updater, InstallRefusalsLeaveNoMarker) {
    EXPECT_EQ(install(true).error(), "no update checked");
    fetch("0.4.0", "package A");

    games.mark_running("cf1");
    EXPECT_EQ(install(true), Answer(Json(false)));
    // Ended first, so that the next refusal can only come from the starting mark.
    games.mark_exited("cf1");

    // A launch holds its starting mark only for a game that is installed.
    ASSERT_TRUE(games.installs().record("brackenmoor", (dir.path() / "bm").string()));
    {
        // The mark lasts as long as this object, which is why it sits in a block of its own.
        auto starting = games.begin_start("brackenmoor");
        ASSERT_TRUE(starting) << starting.error();
        EXPECT_EQ(install(true), Answer(Json(false)));
    }

    EXPECT_TRUE(marker.log.empty());
    EXPECT_TRUE(platform.installed.empty());
    EXPECT_TRUE(lines.empty());
}

// A job that moves, deletes or replaces an install folder holds the install back as a running
// game does; a download or a pre-release download does not, since it resumes from its part files.
TEST_F(Updater, JobsThatChangeAnInstallFolderHoldTheInstall) {
    fetch("0.4.0", "package A");
    struct Case {
        JobKind kind;
        std::string key;
        GameAction action;
        bool holds;
    };
    for (const Case& c : std::vector<Case>{
             {JobKind::Install, "cf1", GameAction::Install, false},
             {JobKind::Stage, stage_job_key("brackenmoor"), GameAction::Install, false},
             {JobKind::Move, "cf1", GameAction::Install, true},
             {JobKind::Uninstall, "cf1", GameAction::Install, true},
             {JobKind::Discard, "cf1", GameAction::Install, true},
             {JobKind::Apply, "brackenmoor", GameAction::Install, true},
         }) {
        // The game is the part of the job key before '#'. A key without one, such as "cf1", is
        // taken whole, because the failed search gives the largest length.
        const std::string game = c.key.substr(0, c.key.find('#'));
        // The job ends with its object at the close of each round, so no case is held back by the
        // one before.
        auto job = games.begin_job(game, c.action, "/home/me/Games/" + game, c.key, c.kind);
        ASSERT_TRUE(job) << job.error();
        marker.log.clear();
        // Asked as automatic, which makes no difference to the answer: true when the install went
        // ahead, false when the job held it, and a note is written only in the first case.
        EXPECT_EQ(install(false), Answer(Json(!c.holds))) << c.key << " " << int(c.kind);
        EXPECT_EQ(marker.log.empty(), c.holds);
    }
}

// The note says "shown" only when "main" exists, is visible, is not minimised, and either the user
// asked or the window has the focus. An absent "manual" counts as automatic, so a visible but
// unfocused window gives "hidden".
TEST_F(Updater, WindowWordFollowsMainAndWhoAsked) {
    struct Case {
        const char* what;
        bool exists, visible, minimized, focused;
        Json manual;
        const char* word;
    };
    const std::vector<Case> cases = {
        {"in the tray, by the user", true, false, false, false, true, "hidden"},
        {"in the tray, automatic", true, false, false, true, false, "hidden"},
        {"visible, another program focused, by the user", true, true, false, false, true, "shown"},
        {"visible, another program focused, automatic", true, true, false, false, false, "hidden"},
        {"visible, another program focused, manual absent", true, true, false, false, nullptr,
         "hidden"},
        {"visible and focused, automatic", true, true, false, true, false, "shown"},
        {"minimised, by the user", true, true, true, true, true, "hidden"},
        {"minimised, automatic", true, true, true, true, false, "hidden"},
        {"no main window", false, false, false, false, true, "hidden"},
    };
    // One fetch serves all cases, because a successful install leaves the record and its package
    // pending.
    fetch("0.4.0", "package A");
    for (const Case& c : cases) {
        windows.windows.clear();
        if (c.exists) {
            windows.add("main", c.visible);
            windows.windows["main"].minimized = c.minimized;
            windows.windows["main"].focused = c.focused;
        }
        marker.log.clear();
        EXPECT_EQ(install(c.manual), Answer(Json(true))) << c.what;
        EXPECT_EQ(marker.log, std::vector<std::string>{std::string("write ") + c.word}) << c.what;
    }
}

// Each window question is made to fail while its true answer would be yes, so the result shows
// that the failure was read as no. For a minimised window that turns the word into "shown"; for
// the other two it turns it into "hidden".
TEST_F(Updater, AWindowQuestionThatFailsCountsAsFalse) {
    fetch("0.4.0", "package A");
    struct Case {
        const char* failing;
        const char* word;
    };
    for (const Case& c : std::vector<Case>{
             {"is_visible", "hidden"}, {"is_minimized", "shown"}, {"is_focused", "hidden"}}) {
        windows.windows["main"] = {"", true, true, false, true};  // visible, minimised, focused
        windows.windows["main"].minimized = std::string(c.failing) == "is_minimized";
        windows.failing = {c.failing};
        marker.log.clear();
        // Asked as automatic, since a request by the user would not depend on the focus and the
        // last case would prove nothing.
        ASSERT_EQ(install(false), Answer(Json(true)));
        EXPECT_EQ(marker.log, std::vector<std::string>{std::string("write ") + c.word})
            << c.failing;
    }
}

// The note is written before the install is tried, so a failure has to remove it again. The log
// proves both steps and their order.
TEST_F(Updater, FailedInstallTakesItsMarkerAwayAndSaysWhy) {
    fetch("0.4.0", "package A");
    platform.install_error =
        "could not replace /opt/tarnwick/tarnwick-launcher: Is a directory (os error 21)";
    EXPECT_EQ(install(true).error(), *platform.install_error);
    EXPECT_EQ(marker.log, (std::vector<std::string>{"write shown", "remove"}));
    EXPECT_EQ(lines, std::vector<std::string>{"update install failed: " + *platform.install_error});
    // The same error, and not "update not downloaded", shows that the failed attempt used up
    // neither the record nor the package.
    EXPECT_EQ(install(true).error(), *platform.install_error)
        << "the update is still there to retry";
}

}  // namespace
}  // namespace tw
