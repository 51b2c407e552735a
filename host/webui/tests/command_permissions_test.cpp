/*
 * Checks the permission functions against the configuration the program really builds, not a
 * hand-made one, so a change to a window's groups or scopes shows up here. Operations and commands
 * are tried for each known label and for labels that must get nothing. Addresses are made from the
 * settings constants, first to see which window reaches which server, then to see that badly
 * formed ones are refused even under a prefix the window may use.
 */
#include <gtest/gtest.h>

#include <string>

#include "webui/app_config.hpp"
#include "webui/command_permissions.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

// Built on the first call and shared by the tests in this file, which only read it.
const AppConfig& config() {
    static const AppConfig c = build_app_context(AssetStore::embedded());
    return c;
}

TEST(ShellOps, AllowedByLabel) {
    struct Case {
        const char* op;
        bool main, chat, popout;
    };
    // The columns show the groups at work: core operations pass everywhere, network ones stop at
    // the pop-outs, and main-only ones stop at the chat window too. The last two rows are not in
    // the table, the second because names are compared with case.
    const Case cases[] = {
        {"app.version", true, true, true},
        {"event.emit", true, true, true},
        {"window.close", true, true, true},
        {"window.minimize", true, true, true},
        {"window.start_dragging", true, true, true},
        {"window.available_monitors", true, true, true},
        {"window.is_maximized", true, true, true},
        {"http.fetch", true, true, false},
        {"opener.open_url", true, true, false},
        {"window.create", true, false, false},
        {"window.show", true, false, false},
        {"window.unminimize", true, false, false},
        {"window.set_title", true, false, false},
        {"window.request_user_attention", true, false, false},
        {"window.no_such_op", false, false, false},
        {"Window.close", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_op_allowed(config(), "main", c.op), c.main) << c.op;
        EXPECT_EQ(shell_op_allowed(config(), "chat", c.op), c.chat) << c.op;
        for (const char* popout : {"add-friend", "friends-list", "sent-requests"}) {
            EXPECT_EQ(shell_op_allowed(config(), popout, c.op), c.popout) << c.op << " " << popout;
        }
        // Labels are compared with case as well, so "Main" gets no more than an unknown label
        // does.
        EXPECT_FALSE(shell_op_allowed(config(), "Main", c.op)) << c.op;
        EXPECT_FALSE(shell_op_allowed(config(), "stranger", c.op)) << c.op;
    }
}

TEST(ProgramCommands, OnlyMainCallsThem) {
    for (const char* command :
         {"auth_sign_in", "game_install", "update_install", "pick_install_folder", "notify",
          "report_error", "app_exit", "set_taskbar_badge"}) {
        EXPECT_TRUE(command_allowed("main", command)) << command;
        // "Main" and the empty label make sure that only the exact text "main" is accepted.
        for (const char* label :
             {"chat", "add-friend", "friends-list", "sent-requests", "Main", ""}) {
            EXPECT_FALSE(command_allowed(label, command)) << command << " " << label;
        }
    }
}

TEST(Scopes, FetchAndOpenByLabel) {
    const std::string games(settings::GAMES_ORIGIN), account(settings::ACCOUNT_BASE),
        partner(settings::PARTNER_SITE_ORIGIN), gif(settings::GIF_API_BASE);
    EXPECT_TRUE(fetch_in_scope(config(), "main", games + "/api/games"));
    EXPECT_FALSE(fetch_in_scope(config(), "chat", games + "/api/games"));
    EXPECT_FALSE(fetch_in_scope(config(), "friends-list", games + "/api/games"));
    EXPECT_FALSE(fetch_in_scope(config(), "friends-list", gif + "/v1/search"));
    EXPECT_TRUE(fetch_in_scope(config(), "chat", gif + "/v1/search"));
    EXPECT_TRUE(fetch_in_scope(config(), "main", account + "/me/avatar"));
    EXPECT_FALSE(fetch_in_scope(config(), "main", account + "/oauth/token"));
    EXPECT_TRUE(open_in_scope(config(), "chat", partner + "/news"));
    EXPECT_TRUE(open_in_scope(config(), "main", std::string(settings::CF1_PATCH_NOTES)));
    EXPECT_FALSE(open_in_scope(config(), "chat", std::string(settings::CF1_PATCH_NOTES)));
    EXPECT_FALSE(open_in_scope(config(), "add-friend", partner + "/news"));
}

TEST(Scopes, DotSegmentsAndWhiteSpaceNeverPass) {
    const std::string games(settings::GAMES_ORIGIN), account(settings::ACCOUNT_BASE);
    // Each address starts under a server and path that "main" uses, and is refused for its form: a
    // plain or percent-encoded dot segment, a control character, a space or a backslash.
    for (const std::string& address : {
             games + "/api/../oauth/token",
             games + "/api/%2e%2e/oauth/token",
             games + "/api/%2E./x",
             games + "/api/./games",
             games + "/api/x/..",
             account + "/me/../oauth/token",
             games + "/api/games\r\nX-Injected: 1",
             games + "/api/ games",
             games + "/api\\..\\x",
         }) {
        EXPECT_FALSE(fetch_in_scope(config(), "main", address)) << address;
    }
    // Dots are harmless inside a longer segment, as in "cf1..beta" or ".well", and after the "?",
    // where the path has ended.
    EXPECT_TRUE(fetch_in_scope(config(), "main", games + "/api/games/cf1..beta/builds?x=../y"));
    EXPECT_TRUE(fetch_in_scope(config(), "main", games + "/api/.well/x"));
}

}  // namespace
}  // namespace tw
