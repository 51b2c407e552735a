/*
 * Checks what closing or destroying a window leads to, and the shell commands that hide, quit and
 * set preferences. The fake window system passes its events to handle_window_event through its
 * handler, and the tests then look at which windows are left, what is visible and whether an exit
 * code was set. The outcome for "main" depends on three flags in Shell: close_to_tray, quitting
 * and tray_shown. The table tests make a new Shell and a new fake for each row, so no flag carries
 * over.
 */
#include <gtest/gtest.h>

#include "command/dispatcher.hpp"
#include "shell/shell_commands.hpp"
#include "shell/window_events.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/inline_task_runner.hpp"

namespace tw {
namespace {

struct Fixture : ::testing::Test {
    Shell shell;
    testing::FakeWindowSystem windows;
    testing::InlineTaskRunner tasks;

    // Ties the fake to the fixture's own shell, so a flag that a test sets counts from the next
    // close on.
    void SetUp() override {
        windows.handler = [this](const WindowEvent& e) {
            return handle_window_event(windows, shell, e);
        };
    }
    // Runs a command as if the window "main" had called it, with a new command table each time.
    // The callback writes to a local variable, so it has to run before dispatch returns; that is
    // why the task runner is an inline one. value() throws if no answer has come by then.
    Answer call(const std::string& name, Json args = Json::object()) {
        CommandTable table;
        register_shell_commands(table, shell, windows);
        Dispatcher dispatcher(std::move(table), tasks);
        std::optional<Answer> answer;
        dispatcher.dispatch(name, args, CallContext{"main"},
                            [&](Answer a) { answer = std::move(a); });
        return answer.value();
    }
};

using CloseToTray = Fixture;

TEST_F(CloseToTray, CloseRequestTable) {
    enum Outcome { Hidden, Closed, Quits };
    struct Case {
        const char* label;
        bool close_to_tray;
        bool quitting;
        bool tray_shown;
        Outcome outcome;
    };
    // Another label, quitting, or close_to_tray being off lets the close go ahead whatever the
    // tray does. Only after that does tray_shown choose between hiding and quitting. Labels are
    // compared whole and with their case, so "Main", "main2" and "mai" are ordinary windows.
    const Case cases[] = {
        {"main", true, false, true, Hidden},
        {"main", false, false, true, Closed},
        {"main", true, true, true, Closed},
        {"Main", true, false, true, Closed},
        {"main2", true, false, true, Closed},
        {"chat", true, false, true, Closed},
        {"mai", true, false, true, Closed},
        // No tray shows the icon: a hidden "main" could not come back, so closing it quits.
        {"main", true, false, false, Quits},
        {"main", false, false, false, Closed},
        {"main", true, true, false, Closed},
        {"chat", true, false, false, Closed},
    };
    for (const Case& c : cases) {
        Shell shell;
        testing::FakeWindowSystem fake;
        fake.handler = [&](const WindowEvent& e) { return handle_window_event(fake, shell, e); };
        shell.close_to_tray = c.close_to_tray;
        shell.quitting = c.quitting;
        shell.tray_shown = c.tray_shown;
        fake.add(c.label, true);
        fake.add("other");
        ASSERT_TRUE(fake.close(c.label));
        const std::string row = std::string(c.label) + (c.tray_shown ? " tray" : " no tray");
        // Hiding and quitting both prevent the close, so the window still exists in both cases;
        // visibility and the exit code tell them apart.
        EXPECT_EQ(fake.exists(c.label), c.outcome != Closed) << row;
        if (c.outcome == Hidden) {
            EXPECT_FALSE(*fake.is_visible(c.label)) << row;
            EXPECT_FALSE(fake.exit_code) << row;
        }
        if (c.outcome == Quits) {
            // As app_exit does: quitting, then the loop ends; the shut-down takes the windows.
            EXPECT_TRUE(shell.quitting) << row;
            EXPECT_EQ(fake.exit_code, 0) << row;
            EXPECT_TRUE(*fake.is_visible(c.label)) << row;
        }
    }
}

TEST_F(CloseToTray, ATrayThatAppearsOrGoesLaterCounts) {
    windows.add("main", true);
    Answer made = call("set_shell_prefs", {{"closeToTray", true}});
    ASSERT_TRUE(made);
    shell.tray_shown = true;  // a tray started after the launcher
    ASSERT_TRUE(windows.close("main"));
    EXPECT_FALSE(*windows.is_visible("main"));
    EXPECT_FALSE(windows.exit_code);
    shell.tray_shown = false;  // and ended
    ASSERT_TRUE(windows.show("main"));
    ASSERT_TRUE(windows.close("main"));
    // The preference is the same as at the first close and only tray_shown has changed, so the
    // flag has to be read at each close and not remembered.
    EXPECT_EQ(windows.exit_code, 0);
}

// The result of hide is ignored and the close is still prevented. Letting it go ahead would
// destroy "main", and the other windows with it.
TEST_F(CloseToTray, AFailedHideStillPreventsTheClose) {
    shell.tray_shown = true;
    windows.add("main", true);
    windows.failing.insert("hide");
    ASSERT_TRUE(windows.close("main"));
    EXPECT_TRUE(windows.exists("main"));
    EXPECT_FALSE(windows.exit_code);
}

using DestroyCascade = Fixture;

TEST_F(DestroyCascade, Table) {
    // The handler destroys the other windows but does not call exit itself; the exit code appears
    // once no window is left. The labels in left are in alphabetical order, as labels() gives
    // them, not in the order of opening.
    struct Case {
        const char* destroyed;
        std::vector<std::string> open;
        std::vector<std::string> left;
        bool exits;
    };
    const Case cases[] = {
        {"main", {"main", "chat", "friends-list"}, {}, true},
        {"main", {"main"}, {}, true},
        {"chat", {"main", "chat", "add-friend"}, {"add-friend", "main"}, false},
        {"Main", {"main", "Main", "chat"}, {"chat", "main"}, false},
    };
    for (const Case& c : cases) {
        Shell shell;
        testing::FakeWindowSystem fake;
        fake.handler = [&](const WindowEvent& e) { return handle_window_event(fake, shell, e); };
        for (const auto& label : c.open)
            fake.add(label);
        ASSERT_TRUE(fake.destroy(c.destroyed));
        EXPECT_EQ(fake.labels(), c.left) << c.destroyed;
        EXPECT_EQ(fake.exit_code.has_value(), c.exits) << c.destroyed;
    }
}

TEST_F(DestroyCascade, ClosingMainWithCloseToTrayOffEndsTheProgramWithItsChats) {
    windows.add("main", true);
    windows.add("chat", true);
    windows.add("sent-requests", true);
    ASSERT_TRUE(call("set_shell_prefs", {{"closeToTray", false}}));
    // With the preference off the close goes ahead, the end of "main" takes the two other windows
    // with it, and the program ends because none remain.
    ASSERT_TRUE(windows.close("main"));
    EXPECT_TRUE(windows.windows.empty());
    EXPECT_EQ(windows.exit_code, 0);
}

TEST_F(DestroyCascade, AFailedDestroyDoesNotStopTheOthers) {
    for (const char* l : {"main", "chat", "friends-list"})
        windows.add(l);
    // Only the destroy of "chat" fails. "friends-list" must still go, and the one window left
    // keeps the program running.
    windows.failing.insert("destroy:chat");
    ASSERT_TRUE(windows.destroy("main"));
    EXPECT_EQ(windows.labels(), std::vector<std::string>{"chat"});
    EXPECT_FALSE(windows.exit_code);
}

TEST_F(Fixture, ShowMainWindowShowsUnminimisesAndFocusesEvenWhenAStepFails) {
    windows.add("main");
    windows.windows["main"].minimized = true;
    windows.failing.insert("show");
    show_main_window(windows);
    // The failed show is logged as well. The two later steps run because the result of each step
    // is dropped.
    const std::vector<std::string> expected = {"show:main", "unminimize:main", "focus:main"};
    EXPECT_EQ(windows.log, expected);
    EXPECT_FALSE(windows.windows["main"].minimized);
    EXPECT_TRUE(windows.windows["main"].focused);

    // Without a "main" the function returns before its first call, so not even a failed attempt is
    // logged.
    testing::FakeWindowSystem empty;
    show_main_window(empty);
    EXPECT_TRUE(empty.log.empty());
}

TEST_F(Fixture, AppExitQuitsAndTheShutDownCloseOfMainIsNotAHide) {
    windows.add("main", true);
    const Answer answer = call("app_exit");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json(nullptr));
    EXPECT_TRUE(shell.quitting);
    EXPECT_EQ(windows.exit_code, 0);
    // Stands for the close that comes during shut-down. close_to_tray is still on, so without the
    // quitting flag this close would be prevented.
    ASSERT_TRUE(windows.close("main"));
    EXPECT_FALSE(windows.exists("main"));
    EXPECT_TRUE(shell.close_to_tray);
}

TEST_F(Fixture, HideToTray) {
    EXPECT_EQ(call("hide_to_tray").value(), Json(nullptr));  // no "main": nothing happens
    EXPECT_TRUE(windows.log.empty());
    windows.add("main", true);
    windows.add("chat", true);
    shell.tray_shown = true;
    EXPECT_EQ(call("hide_to_tray").value(), Json(nullptr));
    EXPECT_FALSE(*windows.is_visible("main"));
    EXPECT_TRUE(*windows.is_visible("chat"));
    // A hide that fails is not reported: the command still answers with success.
    windows.failing.insert("hide");
    EXPECT_TRUE(call("hide_to_tray"));
}

// A new Shell has tray_shown false. Without an icon to bring it back, a hidden window would be out
// of reach, so it is minimised and stays visible.
TEST_F(Fixture, HideToTrayWithoutATrayMinimisesInstead) {
    windows.add("main", true);
    EXPECT_EQ(call("hide_to_tray").value(), Json(nullptr));
    EXPECT_TRUE(*windows.is_visible("main"));
    EXPECT_TRUE(*windows.is_minimized("main"));
    EXPECT_EQ(windows.log, std::vector<std::string>{"minimize:main"});
}

TEST_F(Fixture, SetShellPrefsNeedsItsBool) {
    EXPECT_EQ(call("set_shell_prefs", {{"closeToTray", false}}).value(), Json(nullptr));
    EXPECT_FALSE(shell.close_to_tray);
    EXPECT_TRUE(call("set_shell_prefs", {{"closeToTray", true}}));
    EXPECT_TRUE(shell.close_to_tray);
    // A call without its key must fail and leave the preference at its last value, which is true
    // here.
    const Answer missing = call("set_shell_prefs");
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error(),
        "invalid args `closeToTray` for command `set_shell_prefs`: command set_shell_prefs missing "
        "required key closeToTray");
    EXPECT_TRUE(shell.close_to_tray);
}

// false is a refusal, while nullopt means that the function has no say for this label or flag.
TEST(MainWindowVeto, AnswersNoOnlyForMainWithTheFlagOff) {
    EXPECT_EQ(main_window_veto("main", false), false);
    EXPECT_EQ(main_window_veto("main", true), std::nullopt);
    EXPECT_EQ(main_window_veto("chat", false), std::nullopt);
    EXPECT_EQ(main_window_veto("Main", false), std::nullopt);
}

}  // namespace
}  // namespace tw
