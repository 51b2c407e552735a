/*
 * Pins two rules for what pages may do over the bridge: which event names belong to the launcher,
 * and which window operations one window may aim at another. Both are plain predicates, checked
 * against tables of accepted and refused cases.
 */
#include <gtest/gtest.h>

#include "platform/bridge_rules.hpp"

namespace tw {
namespace {

TEST(BridgeRules, PagesMayNotEmitTheLaunchersEventNames) {
    for (const char* name :
         {"install-progress", "stage-progress", "game-exited", "play-request", "deep-link",
          "tray-play-game", "tray-settings", "tray-sign-out", "auth-signed-in-late",
          "window-destroyed", "window-created", "window-anything"}) {
        EXPECT_TRUE(is_launcher_event_name(name)) << name;
    }
    // Near misses: a longer name, a capital letter, a trailing space and the empty string are not
    // launcher names, so matching is exact and case-sensitive.
    for (const char* name : {"tw-friends-widgets", "tw-chat-window", "deep-link2", "Window-moved",
                             "game-exited ", ""}) {
        EXPECT_FALSE(is_launcher_event_name(name)) << name;
    }
}

TEST(BridgeRules, AWindowOtherThanMainActsOnlyOnItself) {
    struct Case {
        const char* caller;
        const char* op;
        const char* target;
        bool allowed;
    };
    // From another window, operations that change the target are refused, while exists and labels,
    // which only ask, pass even when aimed at main.
    for (const Case& c : {
             Case{"main", "window.destroy", "add-friend", true},
             Case{"add-friend", "window.destroy", "add-friend", true},
             Case{"add-friend", "window.destroy", "main", false},
             Case{"add-friend", "window.hide", "main", false},
             Case{"chat", "window.close", "friends-list", false},
             Case{"chat", "window.set_position", "main", false},
             Case{"chat", "window.exists", "main", true},
             Case{"sent-requests", "window.labels", "main", true},
         }) {
        EXPECT_EQ(window_op_may_target(c.caller, c.op, c.target), c.allowed)
            << c.caller << " " << c.op << " " << c.target;
    }
}

}  // namespace
}  // namespace tw
