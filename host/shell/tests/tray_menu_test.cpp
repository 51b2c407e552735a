/*
 * Checks the tray menu's layout, when it is rebuilt, and what its items and the icon's clicks do.
 * The layout tests call build_tray_menu directly and compare the entries as lines of text. The
 * fixture tests first create the icon "main" on a fake tray, then call the callbacks that were
 * handed over at creation, so the wiring in create_tray_icon is tested along with the handlers.
 * Results are read from the shared Shell, the fake windows and the recorded events.
 */
#include <gtest/gtest.h>

#include "shell/tray_menu.hpp"
#include "testing/fake_tray_icons.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/recording_event_sink.hpp"

namespace tw {
namespace {

// The menu as one line per entry: "id=label" for items, "-" for separators.
std::vector<std::string> lines(const TrayMenu& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu) {
        out.push_back(e.kind == TrayMenuEntry::Kind::Separator ? "-" : e.id + "=" + e.label);
    }
    return out;
}

std::vector<TrayGame> numbered_games(int n) {
    std::vector<TrayGame> games;
    for (int i = 1; i <= n; ++i) {
        games.push_back({"g" + std::to_string(i), "Game " + std::to_string(i)});
    }
    return games;
}

TEST(TrayMenu, Layouts) {
    const std::vector<std::string> signed_in_no_games = {
        "open=Open Tarnwick", "-", "settings=Settings",
        "signout=Sign out",   "-", "quit=Exit Tarnwick"};
    struct Case {
        const char* what;
        TrayState state;
        std::vector<std::string> menu;
    } cases[] = {
        {"signed out",
         {numbered_games(3), false},
         {"open=Open Tarnwick", "-", "quit=Exit Tarnwick"}},
        {"no games", {{}, true}, signed_in_no_games},
        {"only blank names and an empty id",
         {{{"a", " \t\u3000"}, {"", "Named"}}, true},
         signed_in_no_games},
        {"one game, name trimmed, id kept as sent",
         {{{" cf1 ", "  Cairnfall 1 "}}, true},
         {"open=Open Tarnwick", "-", "game: cf1 =Cairnfall 1", "-", "settings=Settings",
          "signout=Sign out", "-", "quit=Exit Tarnwick"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines(build_tray_menu(c.state)), c.menu) << c.what;
    }
}

TEST(TrayMenu, AtMostTwelveGamesAndNamesCutByCharacters) {
    auto games = numbered_games(15);
    games.insert(games.begin() + 2, TrayGame{"blank", "   "});  // skipped, does not use up a place
    // Sixteen games go in: g1, g2, the blank one, then g3 to g15. Twelve listed games therefore
    // end at g12; counting the blank one would end the list at g11.
    const auto menu = build_tray_menu({games, true});
    std::vector<std::string> ids;
    for (const auto& e : menu) {
        if (e.id.starts_with("game:"))
            ids.push_back(e.id);
    }
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids.front(), "game:g1");
    EXPECT_EQ(ids.back(), "game:g12");

    const std::string fifty(50, 'x');
    const std::string accented =
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";  // 10 chars, 20 bytes
    const auto cut = build_tray_menu(
        {{{"a", "  " + fifty + "  "}, {"b", accented + accented + accented + accented + "\u00e9"}},
         true});
    // Entries 0 and 1 are Open and its separator, so the games start at 2. The two leading spaces
    // are trimmed before the cut, otherwise only 38 of the x's would remain.
    EXPECT_EQ(cut[2].label, std::string(40, 'x'));
    EXPECT_EQ(cut[3].label, accented + accented + accented + accented);  // 40 characters, 80 bytes
}

// actions holds references to shell, windows and events, so those are declared before it. The
// window "main" is added because show_main_window does nothing without it.
struct Tray : ::testing::Test {
    Shell shell;
    testing::FakeTrayIcons tray;
    testing::FakeWindowSystem windows;
    testing::RecordingEventSink events;
    TrayActions actions{shell, windows, events};
    Tray() {
        windows.add("main");
        EXPECT_TRUE(create_tray_icon(tray, actions, std::nullopt));
    }
    testing::FakeTrayIcons::Icon& icon() { return tray.icons.at("main"); }
};

TEST_F(Tray, RebuildsOnlyOnChange) {
    EXPECT_EQ(icon().spec.tooltip, "Tarnwick");
    EXPECT_EQ(lines(icon().spec.menu),
              (std::vector<std::string>{"open=Open Tarnwick", "-", "quit=Exit Tarnwick"}));
    const std::vector<TrayGame> games = {{"cf1", "Cairnfall 1"}};
    // Each step starts from the state the step before it left. The menu given at creation is part
    // of the spec and is not counted, so the first step gives 1. The stored values are compared,
    // not the menus they lead to: with signed_in false no game is listed, yet a changed name still
    // causes a rebuild.
    struct Step {
        std::vector<TrayGame> games;
        bool signed_in;
        int rebuilds_after;
    } steps[] = {
        {games, true, 1},
        {games, true, 1},                                   // same list: nothing rebuilt
        {games, false, 2},                                  // signedIn changed
        {{{"cf1", "Cairnfall 1 "}}, false, 3},              // a name differing in one byte
        {{{"cf1", "Cairnfall 1 "}, {"b", "B"}}, false, 4},  // a longer list
        {{}, false, 5},
        {{}, false, 5},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(set_tray_menu(shell, tray, s.games, s.signed_in));
        EXPECT_EQ(icon().menus_set, s.rebuilds_after);
    }
}

TEST_F(Tray, FailedRebuildKeepsTheNewStateAndIsNotRetried) {
    icon().fail_set_menu = true;
    const auto failed = set_tray_menu(shell, tray, {{"cf1", "Cairnfall 1"}}, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "menu refused");
    EXPECT_TRUE(shell.tray_copy().signed_in);
    // The fake still refuses menus, so a success here means that set_menu was not called.
    EXPECT_TRUE(
        set_tray_menu(shell, tray, {{"cf1", "Cairnfall 1"}}, true));  // same values: nothing tried

    // The empty, signed-out state differs from the stored one, so this call gets past the
    // comparison and reaches the search for the icon.
    testing::FakeTrayIcons no_icon;
    EXPECT_TRUE(set_tray_menu(shell, no_icon, {}, false));  // no icon "main": null
}

TEST_F(Tray, MenuItemsAndClicks) {
    // Ids are matched exactly, so "Open" does nothing, and "game:" with no id after it is dropped.
    // Starting a game sends only the bare id and leaves the window hidden, unlike Settings and
    // Sign out.
    struct Case {
        std::string id;
        bool shows;
        std::vector<std::string> events;
    } cases[] = {
        {"open", true, {}},
        {"settings", true, {"tray-settings null"}},
        {"signout", true, {"tray-sign-out null"}},
        {"game:cf1", false, {"tray-play-game \"cf1\""}},
        {"game:", false, {}},
        {"Open", false, {}},
    };
    for (const auto& c : cases) {
        // Every row starts with a hidden window and no events, so nothing is left over from the
        // row before.
        windows.windows.at("main").visible = false;
        events.events.clear();
        icon().on_menu(c.id);
        EXPECT_EQ(windows.windows.at("main").visible, c.shows) << c.id;
        EXPECT_EQ(events.events, c.events) << c.id;
    }
    EXPECT_FALSE(shell.quitting);
    // Tested after the table because quitting stays set once it is set.
    icon().on_menu("quit");
    EXPECT_TRUE(shell.quitting);
    EXPECT_EQ(windows.exit_code, 0);
}

TEST_F(Tray, WhetherATrayShowsTheIconIsTheShellsToKnow) {
    EXPECT_TRUE(shell.tray_shown);  // told before create returned
    icon().on_presence(false);
    EXPECT_FALSE(shell.tray_shown);
    icon().on_presence(true);
    EXPECT_TRUE(shell.tray_shown);

    // The temporary TrayActions may go after this call, but the objects it refers to may not; bare
    // is declared before hostless and so is destroyed after it.
    Shell bare;
    testing::FakeTrayIcons hostless;
    hostless.shown_at_creation = false;
    ASSERT_TRUE(create_tray_icon(hostless, TrayActions{bare, windows, events}, std::nullopt));
    EXPECT_FALSE(bare.tray_shown);
}

TEST_F(Tray, OnlyLeftReleaseAndDoubleClickShowMain) {
    using K = TrayIconEvent::Kind;
    // A left click counts on its release, so a press and release show the window once. The Enter,
    // Move and Leave rows use the left button, so it is their kind that rules them out and not the
    // button.
    struct Case {
        TrayIconEvent event;
        bool shows;
    } cases[] = {
        {{K::Click, TrayButton::Left, true}, true},
        {{K::DoubleClick, TrayButton::Left, true}, true},
        {{K::Click, TrayButton::Left, false}, false},
        {{K::Click, TrayButton::Right, true}, false},
        {{K::Click, TrayButton::Middle, true}, false},
        {{K::DoubleClick, TrayButton::Right, true}, false},
        {{K::Enter, TrayButton::Left, true}, false},
        {{K::Move, TrayButton::Left, true}, false},
        {{K::Leave, TrayButton::Left, true}, false},
    };
    for (const auto& c : cases) {
        windows.windows.at("main").visible = false;
        icon().on_icon(c.event);
        EXPECT_EQ(windows.windows.at("main").visible, c.shows) << static_cast<int>(c.event.kind);
    }
}

}  // namespace
}  // namespace tw
