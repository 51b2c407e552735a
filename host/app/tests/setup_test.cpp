/*
 * Runs the application's set-up against a fake host and checks which steps it takes, in what
 * order, and whether the main window ends up shown. The fake answers queries from plain fields
 * that a test fills beforehand, and logs the steps with an outside effect as short strings. Tests
 * then read that log, the Shell flags and the files left in a temporary folder. The last test
 * calls the report path step directly, because it works on process-wide state that outlives a
 * single host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/setup.hpp"
#include "reports/reports_state.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// The fake clock and the marker files both use this value, so a marker's age in a test is exact
// and never depends on the real time.
constexpr std::uint64_t kNow = 1'800'000'000;

// Records every step in order.
struct FakeSetupHost : SetupHost {
    // Empty unless a test sets it; set-up then runs without a local data folder, and so without a
    // marker file to read.
    std::optional<std::filesystem::path> data_dir;
    CommandLine args{"prog"};
    bool tray_fails = false;
    bool busy = false;
    std::optional<std::string> address = "twapp://app.tarnwick.ui/index.html";
    std::vector<std::string> steps;

    std::optional<std::filesystem::path> local_data_dir() override { return data_dir; }
    bool start_system_info_thread() override {
        steps.push_back("system-info");
        return true;
    }
    void install_panic_hook() override { steps.push_back("panic-hook"); }
    void start_report_uploader() override { steps.push_back("uploader"); }
    Status create_tray(const TrayState& tray) override {
        // The signed-in state becomes part of the step's name, so a plain "tray" in an expected
        // list also checks that the tray was built as signed out.
        steps.push_back(tray.signed_in ? "tray:signed-in" : "tray");
        // The step is logged before it fails, which lets a test see that the tray was tried and
        // that nothing followed it.
        if (tray_fails)
            return fail("no tray");
        return {};
    }
    std::optional<std::filesystem::path> program_path() override {
        return "/opt/tarnwick/tarnwick-launcher";
    }
    void register_link_scheme(const std::filesystem::path&) override { steps.push_back("scheme"); }
    CommandLine command_line() override { return args; }
    std::optional<std::string> main_window_address() override { return address; }
    void allow_microphone_for_origin(const std::string& origin) override {
        steps.push_back("mic:" + origin);
    }
    bool user_is_busy() override { return busy; }
    void show_main_window() override { steps.push_back("show"); }
    std::uint64_t now_unix_secs() override { return kNow; }
};

TEST(Setup, StepsRunInOrder) {
    testing::TempDir dir;
    FakeSetupHost host;
    host.data_dir = dir.path();
    Shell shell;
    ASSERT_TRUE(setup_app(host, shell));
    const std::vector<std::string> expected = {
        "system-info", "panic-hook", "uploader", "tray", "scheme", "mic:twapp://app.tarnwick.ui",
        "show"};
    EXPECT_EQ(host.steps, expected);
    // Neither a marker nor "--updated" is present here, so this counts as an ordinary start.
    EXPECT_FALSE(shell.after_update);
}

TEST(Setup, TrayFailureEndsTheSetUp) {
    FakeSetupHost host;
    host.tray_fails = true;
    Shell shell;
    const auto result = setup_app(host, shell);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no tray");
    EXPECT_EQ(host.steps.back(), "tray");  // no scheme, no showing
}

TEST(Setup, MicrophoneOnlyForTheAppHost) {
    // The first address only begins with the app's host name, the second has the right scheme but
    // another host, and the third is no address at all.
    for (const char* address :
         {"https://app.tarnwick.ui.evil.example/", "twapp://other.host/index.html", "garbage"}) {
        FakeSetupHost host;
        host.address = address;
        Shell shell;
        // An address that does not qualify skips the microphone step but does not make the set-up
        // fail.
        ASSERT_TRUE(setup_app(host, shell));
        for (const auto& step : host.steps)
            EXPECT_FALSE(step.starts_with("mic:")) << address;
    }
    // Path and query are cut off, leaving just scheme and host.
    EXPECT_EQ(microphone_origin("twapp://app.tarnwick.ui/index.html?chat"),
              "twapp://app.tarnwick.ui");
}

TEST(Setup, UpdatedWithoutMarkerSetsAfterUpdateAndStaysHidden) {
    FakeSetupHost host;
    host.args = {"prog", "--updated"};
    Shell shell;
    // With no tray the window would be shown whatever the arguments say, so the hidden outcome can
    // only be tested with this set.
    shell.tray_shown = true;
    ASSERT_TRUE(setup_app(host, shell));
    EXPECT_TRUE(shell.after_update);
    EXPECT_NE(host.steps.back(), "show");
}

TEST(Setup, FreshShownMarkerDuringPresentationStaysHidden) {
    testing::TempDir dir;
    // The unnamed stream closes at the end of this statement, so the text is on disk before set-up
    // reads it.
    std::ofstream(dir.path() / "start-hidden") << kNow << " shown";
    FakeSetupHost host;
    host.data_dir = dir.path();
    host.busy = true;
    Shell shell;
    shell.tray_shown = true;
    ASSERT_TRUE(setup_app(host, shell));
    EXPECT_TRUE(shell.after_update);
    EXPECT_NE(host.steps.back(), "show");
    // Reading the marker uses it up, so it cannot affect a later start.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "start-hidden"));
}

// A hidden "main" with no tray to bring it back from would be lost: every start shows it then.
TEST(Setup, WithoutATrayEvenAHiddenStartShowsMain) {
    for (const CommandLine& args :
         {CommandLine{"prog", "--minimized"}, CommandLine{"prog", "--autostart", "--minimized"},
          CommandLine{"prog", "--updated"}}) {
        for (const bool tray : {true, false}) {
            FakeSetupHost host;
            host.args = args;
            Shell shell;
            shell.tray_shown = tray;
            ASSERT_TRUE(setup_app(host, shell));
            // Each argument list is hidden with a tray and shown without one, so "show" must be
            // the last step exactly when tray is false.
            EXPECT_EQ(host.steps.back() == "show", !tray) << args.back() << " tray " << tray;
        }
    }
}

TEST(Setup, FreshShownMarkerWithMinimizedShows) {
    testing::TempDir dir;
    // The subtraction binds tighter than <<, so the file holds "1799999400 shown", which is the
    // oldest age still accepted.
    std::ofstream(dir.path() / "start-hidden") << kNow - 600 << " shown";
    FakeSetupHost host;
    host.data_dir = dir.path();
    host.args = {"prog", "--minimized"};
    Shell shell;
    ASSERT_TRUE(setup_app(host, shell));
    EXPECT_EQ(host.steps.back(), "show");
}

// The report paths are process-wide and set once, so this test expects whatever value the first
// setting in this process left (ctest runs it alone; a whole-binary run may have set it earlier).
TEST(Setup, ReportsSwitchFollowsTheMarker) {
    const auto first_dir = reports::REPORTS_DIR.get();
    {
        // No local data folder: reports stay off and no path is set.
        FakeSetupHost host;
        reports::REPORTS_ENABLED = false;
        setup_report_paths(host);
        EXPECT_FALSE(reports::REPORTS_ENABLED);
        EXPECT_EQ(reports::REPORTS_DIR.get(), first_dir);
    }
    testing::TempDir dir;
    FakeSetupHost host;
    host.data_dir = dir.path();
    // A marker of any kind keeps reports off: here a folder.
    std::filesystem::create_directory(dir.path() / "reports-off");
    setup_report_paths(host);
    EXPECT_FALSE(reports::REPORTS_ENABLED);
    // Run alone, first_dir is empty and the path comes from this test's folder; after an earlier
    // setting, that earlier path is expected instead.
    const auto expected_dir = first_dir.value_or(dir.path() / "reports");
    EXPECT_EQ(reports::REPORTS_DIR.get(), expected_dir);
    EXPECT_EQ(reports::REPORTS_OFF_PATH.get()->parent_path(), expected_dir.parent_path());

    std::filesystem::remove(dir.path() / "reports-off");
    // The switch is worked out again on each call, although the paths are kept from the first one.
    setup_report_paths(host);
    EXPECT_TRUE(reports::REPORTS_ENABLED);

    // A marker that cannot be looked at (a file on the way) keeps an opt-out: reports stay off.
    testing::TempDir other;
    std::ofstream(other.path() / "file") << "x";
    FakeSetupHost blocked;
    blocked.data_dir = other.path() / "file";
    // Reports were on just before, so turning off here shows that the marker is looked for in the
    // current host's folder, not at the stored path.
    setup_report_paths(blocked);
    EXPECT_FALSE(reports::REPORTS_ENABLED);
    // Set once: the first values stay.
    EXPECT_EQ(reports::REPORTS_DIR.get(), expected_dir);
}

}  // namespace
}  // namespace tw
