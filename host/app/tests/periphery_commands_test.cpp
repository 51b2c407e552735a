/*
 * Registers the periphery commands in a table over faked desktop services and calls their bodies,
 * then checks the answers and what the fakes recorded. Tests steer a command by changing a fake
 * between calls, such as the process arguments, the notifier's failures or the idle ticks. The
 * shell and the fakes live as long as the fixture, so one call can see what an earlier one left
 * behind. Shortcut writing also uses real files under a temporary home and several threads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/periphery_commands.hpp"
#include "app/periphery_services.hpp"
#include "badge/badge.hpp"
#include "command/command.hpp"
#include "testing/fake_desktop_services.hpp"
#include "testing/fake_notifier.hpp"
#include "testing/fake_tray_icons.hpp"
#include "testing/recording_event_sink.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// The periphery's commands through the dispatcher, with every desktop service faked.
struct Periphery : ::testing::Test {
    testing::TempDir home;
    testing::RecordingEventSink events;
    testing::FakeTrayIcons tray;
    testing::FakeNotifier notifier;
    testing::FakeWindowIcons icons;
    testing::FakeAudioSource audio;
    testing::FakeIdleSource idle;
    testing::FakeOwnProcess process;
    testing::FakeShortcutGuard guard;
    std::vector<std::string> warnings;
    // Comes after the fakes it is built from, since members are initialised in declaration order.
    // The directories point into the temporary home, away from the user's own.
    PeripheryServices services{
        events,
        tray,
        notifier,
        icons,
        audio,
        idle,
        process,
        guard,
        DesktopDirs{home.path(), home.path() / "data", home.path() / "config", std::nullopt},
        "uk.tarnwick.launcher",
        std::nullopt,
        [this](const std::string& line) { warnings.push_back(line); }};
    Shell shell;
    CommandTable table;

    Periphery() { add_periphery_commands(table, shell, services); }

    // Finds the command in the table and runs its body on the calling thread, whatever its RunsOn
    // says. Tests that care where a command belongs have to look at `runs` themselves.
    Answer call(const std::string& name, Json args, CallContext ctx = CallContext{"main"}) {
        const Command* command = table.find(name);
        // An unknown name becomes a failed answer, so the test reports it where a null command
        // would crash.
        if (command == nullptr) {
            return fail("no " + name);
        }
        return command->body(Payload{std::move(args)}, ctx);
    }
};

TEST_F(Periphery, BadgeTakesTheCallingWindowFirst) {
    ASSERT_TRUE(call("set_taskbar_badge", {{"count", 3}}, CallContext{"chat"}));
    ASSERT_TRUE(icons.badges.at("chat").has_value());
    EXPECT_EQ(icons.badges.at("chat")->pixels.size(), BADGE_BYTES);
    // The window must get the very pixels that render_badge draws for 3, under the caller's label
    // "chat" and not under "main".
    const BadgePixels three = render_badge(3);
    EXPECT_TRUE(std::equal(three.begin(), three.end(), icons.badges.at("chat")->pixels.begin()));
    EXPECT_FALSE(icons.badges.contains("main"));

    // A count of 0 clears the badge. The second call finds nothing left to clear but still reaches
    // the window, hence two "clear:chat" entries in the log.
    EXPECT_TRUE(call("set_taskbar_badge", {{"count", 0}}, CallContext{"chat"}));
    EXPECT_TRUE(call("set_taskbar_badge", {{"count", 0}}, CallContext{"chat"}));
    EXPECT_EQ(icons.log, (std::vector<std::string>{"set:chat", "clear:chat", "clear:chat"}));

    // Not a window of its own: refused before the count is read, even a broken count.
    const auto refused = call("set_taskbar_badge", {{"count", -1}}, CallContext{"main", false});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), NOT_A_WINDOW_TEXT);
    // One more than the largest 32-bit unsigned number, 4294967295. Only the start of the error is
    // compared, up to where the decoder's own wording begins.
    const auto too_big = call("set_taskbar_badge", {{"count", 4294967296}});
    ASSERT_FALSE(too_big);
    EXPECT_TRUE(
        too_big.error().starts_with("invalid args `count` for command `set_taskbar_badge`: "))
        << too_big.error();
}

TEST_F(Periphery, NotifyCutsEscapesAndFallsBack) {
    ASSERT_TRUE(
        call("notify",
             {{"title", "Tom & Jerry"}, {"body", "a<b\r\nc\td"}, {"link", "TARNWICK://chat/7"}}));
    ASSERT_TRUE(call("notify", {{"title", "t"}, {"body", "b"}, {"link", nullptr}}));
    ASSERT_TRUE(call("notify", {{"title", "t"}, {"body", "b"}, {"link", "https://evil.example/"}}));
    EXPECT_EQ(notifier.shown,
              (std::vector<std::string>{"tarnwick://chat/7|Tom & Jerry|a&lt;b \nc\td",
                                        "tarnwick://open|t|b", "tarnwick://open|t|b"}));
    // From here clickable notifications fail. The command must still succeed by showing a plain
    // one, whose body is escaped just the same.
    notifier.links_fail = true;
    ASSERT_TRUE(call("notify", {{"title", "t"}, {"body", "<i>x</i>"}}));
    EXPECT_EQ(notifier.shown.back(), "plain|t|&lt;i&gt;x&lt;/i&gt;");
    // Exactly one warning, so the three calls that worked left none.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "clickable toast failed, plain toast instead: server has no actions"}));
    // With both kinds failing nothing is left to fall back on, and the notifier's error becomes
    // the answer.
    notifier.plain_fails = true;
    const auto failed = call("notify", {{"title", "t"}, {"body", "b"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no notification server");
}

TEST_F(Periphery, StartRequestsReadTheCommandLineAfresh) {
    process.args = {"prog", "--deep-link", "tarnwick://open"};
    EXPECT_EQ(*call("start_deep_link", Json::object()), Json("tarnwick://open"));
    EXPECT_EQ(*call("start_play_request", Json::object()), Json(nullptr));
    // Changed after the first two calls: a command that had kept the earlier arguments would
    // answer null here.
    process.args = {"prog", "--play", "brackenmoor"};
    EXPECT_EQ(*call("start_play_request", Json::object()), Json("brackenmoor"));
    // After an update the play request is dropped, although --play is still on the command line.
    shell.after_update.store(true);
    EXPECT_EQ(*call("start_play_request", Json::object()), Json(nullptr));
}

TEST_F(Periphery, AudioAndIdleNeverFail) {
    // A failed listing is answered as an empty list, not as an error.
    audio.listed = fail("no server");
    EXPECT_EQ(*call("audio_devices", Json::object()), Json::array());
    audio.listed =
        std::vector<AudioDevice>{{"audiooutput", "Speakers", true}, {"audioinput", "Mic", false}};
    // The speakers were listed first but the microphone is answered first. Comparing the dumped
    // text also fixes the order of the keys, which comparing values might not.
    EXPECT_EQ(
        call("audio_devices", Json::object())->dump(),
        R"([{"kind":"audioinput","name":"Mic","isDefault":false},{"kind":"audiooutput","name":"Speakers","isDefault":true}])");
    EXPECT_EQ(*call("idle_ms", Json::object()), Json(0));
    // The tick counter is 32 bits wide and has wrapped between the two readings: 5 steps from
    // 4294967291 up to 4294967296, where it starts again at 0, and 5 more make 10.
    idle.ticks = InputTicks{5, 4294967291u};
    EXPECT_EQ(*call("idle_ms", Json::object()), Json(10));
}

TEST_F(Periphery, TrayMenuCommandRebuildsOnChangeOnly) {
    // Indexing creates the "main" icon, so there is one for the menu to be set on.
    tray.icons["main"];
    const Json games = Json::array({{{"id", "cf1"}, {"name", "Cairnfall 1"}}});
    ASSERT_TRUE(call("set_tray_menu", {{"games", games}, {"signedIn", true}}));
    ASSERT_TRUE(call("set_tray_menu", {{"games", games}, {"signedIn", true}}));
    // The second call carried the same games and sign-in state, so the menu was built once.
    EXPECT_EQ(tray.icons["main"].menus_set, 1);
    const auto bad =
        call("set_tray_menu", {{"games", Json::array({{{"id", "x"}}})}, {"signedIn", true}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "invalid args `games` for command `set_tray_menu`: missing field `name`");
}

// The shortcut's file is synced to disk: that runs on a worker, never on the window's main thread,
// and writes that meet there take turns over the one temporary file.
TEST_F(Periphery, ShortcutsAreWrittenOnWorkersOneAtATime) {
    const Command* command = table.find("create_desktop_shortcut");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runs, RunsOn::Task);

    guard.installed["cf1"] = home.path() / "games/cf1";
    // Sized before the threads start, so each thread writes to a slot of its own that does not
    // move.
    std::vector<Answer> answers(8);
    std::vector<std::thread> writers;
    for (auto& answer : answers)
        writers.emplace_back([&] { answer = call("create_desktop_shortcut", {{"game", "cf1"}}); });
    // The answers may be read only after the join; until then the threads are still writing them.
    for (auto& writer : writers)
        writer.join();
    for (const auto& answer : answers)
        ASSERT_TRUE(answer) << answer.error();
    // The answer is the path of the written file.
    const std::string file = answers[0]->get<std::string>();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // Checking the first line and the last shows that the file left after eight writers is not cut
    // short at either end.
    EXPECT_TRUE(text.str().starts_with("[Desktop Entry]\n")) << text.str();
    EXPECT_TRUE(text.str().ends_with("Terminal=false\n")) << text.str();
}

}  // namespace
}  // namespace tw
