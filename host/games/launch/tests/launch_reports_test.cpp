// A game's crash after a launch, through to the report server: the evidence the game leaves,
// the queued report with the game's exit code, and its upload once the launch quiet time is over.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "common/clock.hpp"
#include "download/launcher_http.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "reports/report_json.hpp"
#include "reports/report_uploader.hpp"
#include "reports/tests/process_reports.hpp"
#include "support/served_install.hpp"
#include "testing/fake_partner_server.hpp"
#include "testing/upload_server.hpp"

namespace tw::testing {
namespace {

// Each test launches an installed build through these services and follows the game's end to the
// event and the report queue. The base addresses must be set in SetUp, before any services are
// built, because services() copies them into the launch settings. The reports switch and the
// TW_FAKE_GAME_ variables belong to the whole process, not to the fixture, so TearDown has to put
// them back.
class CrashReports : public LaunchFixture {
  protected:
    void SetUp() override {
        api_base = server.origin() + "/api";
        exchange_url = partner.exchange_url();
        reports_dir = reports::test::fresh_process_reports();
        // The returned folder anchors the crash file's path below. setenv copies its value, so the
        // temporary path need only live until the call returns.
        folder = install_from(server, *this, "brackenmoor", brackenmoor_build());
        // The game leaves a crash folder behind and dies of SIGSEGV.
        ::setenv("TW_FAKE_GAME_ACTION", "segv", 1);
        ::setenv("TW_FAKE_GAME_LEAVE",
                 (folder / "Brackenmoor/Saved/Crashes/Crash-7/CrashContext.runtime-xml").c_str(),
                 1);
        ::setenv("TW_FAKE_GAME_LEAVE_TEXT",
                 "<ErrorMessage>\n  Fatal error: the bridge fell\n</ErrorMessage>", 1);
    }
    void TearDown() override {
        // Left set, these variables would still be there for every later test in the same process.
        for (const char* name :
             {"TW_FAKE_GAME_ACTION", "TW_FAKE_GAME_LEAVE", "TW_FAKE_GAME_LEAVE_TEXT"}) {
            ::unsetenv(name);
        }
        reports::REPORTS_ENABLED.store(false);
    }

    // The launch's services with the process's own reports switch and crash collection.
    LaunchServices reporting_services() {
        // Only two exit hooks are replaced; the games state, events and evidence folders stay
        // those of the world. The collection hook captures this, so the services must not outlive
        // the fixture.
        LaunchServices s = services(http, starter);
        // Reads the switch at each call instead of keeping its value, so a change made after the
        // services are built still counts.
        s.exits.reports_enabled = [] { return reports::REPORTS_ENABLED.load(); };
        s.exits.collect_crash = [this](reports::GameExit exit, std::optional<fs::path> local,
                                       std::optional<fs::path> documents) {
            // Counted before the work is handed on, so a count of 0 means the hook was not called
            // at all, not merely that nothing was queued.
            ++collections;
            reports::collect_crash_after_exit(tasks, std::move(exit), std::move(local),
                                              std::move(documents));
        };
        return s;
    }

    ScriptServer server;
    FakePartnerServer partner;
    CurlHttpClient http;
    // posix belongs to the base class, which is built before this member and destroyed after it,
    // so the pointer holds for the starter's whole life.
    CountingStarter starter{&posix};
    fs::path reports_dir;
    fs::path folder;
    // Atomic so that the hook may raise it from a thread other than the test's.
    std::atomic<int> collections{0};
};

TEST_F(CrashReports, ACrashIsQueuedWithItsCodeAndSentAfterTheQuietTime) {
    const auto services = reporting_services();
    ASSERT_TRUE(
        launch_game(services, GameLaunchArgs{"brackenmoor", kTicket, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, "1.4.2"}));
    // The launch stamps this time. It is where the quiet time begins, and it becomes the
    // uploader's first clock reading below.
    const std::uint64_t launched = reports::LAST_GAME_LAUNCH.load();
    EXPECT_NE(launched, 0u);
    // Death by SIGSEGV is told as the Windows code 0xC0000005; read as a signed 32-bit number that
    // is 3221225477 - 4294967296 = -1073741819.
    EXPECT_EQ(events.wait_for("game-exited"),
              (Json{{"game", "brackenmoor"}, {"code", -1073741819}}));
    // The event goes out before the evidence is collected, so its arrival does not yet mean a
    // report is on disk; hence the polling.
    ASSERT_TRUE(eventually([&] { return reports::test::queue_files(reports_dir).size() == 1; }));

    const auto queued =
        reports::read_queued(read_file(reports::test::queue_files(reports_dir).front()));
    ASSERT_TRUE(queued) << queued.error();
    const reports::Report& report = queued->body;
    EXPECT_EQ(report.source, "brackenmoor");
    EXPECT_EQ(report.kind, "crash");
    EXPECT_EQ(report.exit_code, -1073741819);
    EXPECT_EQ(report.game_version, "1.4.2");
    EXPECT_EQ(report.channel, "live");
    // The game wrote the message with line breaks and two spaces of indent inside its element; the
    // summary holds the bare line.
    EXPECT_EQ(report.summary, "Fatal error: the bridge fell");
    ASSERT_EQ(report.attachments.size(), 1u);
    // The name starts at the Crashes folder, so the place of the install does not show in it.
    EXPECT_EQ(report.attachments[0].name, "Crashes/Crash-7/CrashContext.runtime-xml");

    // The uploader on a clock of its own: it holds back while the launch is recent.
    UploadServer uploads;
    auto client = std::make_shared<CurlHttpClient>();
    // Begins at the launch stamp, so the first look finds 0 s passed, and only the pauses below
    // move it on.
    std::uint64_t now = launched;
    std::vector<std::uint64_t> pauses;
    std::vector<std::size_t> sent_by_then;
    auto env = std::make_shared<reports::UploadEnv>();
    env->enabled = [] { return reports::REPORTS_ENABLED.load(); };
    env->reports_dir = [this] { return std::optional<fs::path>(reports_dir); };
    env->now = [&] { return now; };
    env->last_launch = [] { return reports::LAST_GAME_LAUNCH.load(); };
    env->launch_in_progress = [this] { return games.any_starting(); };
    env->session_token = [this] { return games.token(); };
    // Takes the timer's place: it notes the delay and the uploads received so far, moves the clock
    // by the delay and goes straight on. Because next runs inside this call, no real time is spent
    // and done can be checked as soon as upload_pass returns.
    env->after = [&](std::chrono::seconds delay, std::function<void()> next) {
        pauses.push_back(static_cast<std::uint64_t>(delay.count()));
        sent_by_then.push_back(uploads.received().size());
        now += static_cast<std::uint64_t>(delay.count());
        next();
    };
    env->wait_for_wake = [](std::chrono::seconds, std::function<void(bool)> next) { next(false); };
    env->keep_running = [] { return true; };
    env->endpoint = uploads.endpoint();
    env->user_agent = std::string(USER_AGENT);
    bool done = false;
    reports::upload_pass(env, client, true, [&] { done = true; });
    ASSERT_TRUE(done);

    ASSERT_EQ(uploads.received().size(), 1u);
    // Three looks 20 s apart before 60 s have passed since the launch, then the send and its pause.
    EXPECT_EQ(pauses, (std::vector<std::uint64_t>{20, 20, 20, 2}));
    // Uploads received when each pause began: none at 0, 20 and 40 s after the launch, one at 60
    // s.
    EXPECT_EQ(sent_by_then, (std::vector<std::size_t>{0, 0, 0, 1}));
    const Json sent = Json::parse(gunzip(uploads.received()[0].body));
    EXPECT_EQ(sent["exitCode"], -1073741819);
    EXPECT_EQ(sent["source"], "brackenmoor");
    // A sent report leaves the queue, so a later pass does not find it again.
    EXPECT_TRUE(reports::test::queue_files(reports_dir).empty());
}

TEST_F(CrashReports, WithReportsOffOnlyTheEvent) {
    reports::REPORTS_ENABLED.store(false);
    const auto services = reporting_services();
    ASSERT_TRUE(launch_game(services, GameLaunchArgs{"brackenmoor", kTicket}));
    EXPECT_EQ(events.wait_for("game-exited"),
              (Json{{"game", "brackenmoor"}, {"code", -1073741819}}));
    EXPECT_TRUE(eventually([&] { return games.running_count() == 0; }));
    // The switch is asked before the collection hook, so with it off the hook is not reached even
    // though the game left a crash file.
    EXPECT_EQ(collections.load(), 0);
    EXPECT_TRUE(reports::test::queue_files(reports_dir).empty());
}

}  // namespace
}  // namespace tw::testing
