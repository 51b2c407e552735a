/*
 * Builds the tray menu from the stored state, replaces it when that state changes, and turns menu
 * choices and icon clicks into window calls, events or quitting. create_tray_icon hands the tray
 * its first menu and the callbacks that lead to the handlers here; later changes come through
 * set_tray_menu, which finds the icon by its id. The stored games and sign-in flag are changed
 * under tray_mutex.
 */
#include "shell/tray_menu.hpp"

#include "common/unicode_space.hpp"
#include "shell/text_cut.hpp"
#include "shell/window_events.hpp"

namespace tw {
namespace {

TrayMenuEntry item(std::string id, std::string label) {
    return TrayMenuEntry{TrayMenuEntry::Kind::Item, std::move(id), std::move(label)};
}
TrayMenuEntry separator() {
    return TrayMenuEntry{TrayMenuEntry::Kind::Separator, {}, {}};
}

bool same_games(const std::vector<TrayGame>& a, const std::vector<TrayGame>& b) {
    return a == b;
}

}  // namespace

TrayMenu build_tray_menu(const TrayState& state) {
    TrayMenu menu{item("open", "Open Tarnwick"), separator()};
    if (state.signed_in) {
        std::size_t listed = 0;
        for (const TrayGame& game : state.games) {
            // Trimming comes before the blank check and the cut, so outer spaces do not use up any
            // of the 40 characters.
            const std::string_view name = trim_unicode_whitespace(game.name);
            if (game.id.empty() || name.empty()) {
                continue;
            }
            if (listed == TRAY_GAMES_MAX) {
                break;
            }
            ++listed;
            menu.push_back(item("game:" + game.id, std::string(first_chars(name, TRAY_NAME_MAX))));
        }
        if (listed > 0) {
            menu.push_back(separator());
        }
        menu.push_back(item("settings", "Settings"));
        menu.push_back(item("signout", "Sign out"));
        menu.push_back(separator());
    }
    menu.push_back(item("quit", "Exit Tarnwick"));
    return menu;
}

Status set_tray_menu(Shell& shell, TrayIcons& tray, std::vector<TrayGame> games, bool signed_in) {
    TrayState state;
    {
        // Comparing, storing and copying happen under one lock. The menu is built from the copy
        // after the lock is released, so no call to the tray runs while it is held.
        std::lock_guard lock(shell.tray_mutex);
        if (shell.tray.signed_in == signed_in && same_games(shell.tray.games, games)) {
            return {};
        }
        shell.tray.games = std::move(games);
        shell.tray.signed_in = signed_in;
        state = shell.tray;
    }
    TrayIcon* icon = tray.find(TRAY_ICON_ID);
    // Not a failure: the state is already stored, and an icon created later starts from it.
    if (icon == nullptr) {
        return {};
    }
    return icon->set_menu(build_tray_menu(state));
}

void handle_tray_menu_event(const std::string& id, const TrayActions& actions) {
    if (id == "open") {
        show_main_window(actions.windows);
    } else if (id == "settings") {
        show_main_window(actions.windows);
        actions.events.emit("tray-settings", Json(nullptr));
    } else if (id == "signout") {
        show_main_window(actions.windows);
        actions.events.emit("tray-sign-out", Json(nullptr));
    } else if (id == "quit") {
        quit_launcher(actions.shell, actions.windows);
    } else if (id.starts_with("game:") && id.size() > 5) {
        // Five is the length of "game:", so "game:cf1" sends "cf1".
        actions.events.emit("tray-play-game", Json(id.substr(5)));
    }
}

void handle_tray_icon_event(const TrayIconEvent& event, WindowSystem& windows) {
    if (event.button != TrayButton::Left) {
        return;
    }
    const bool click_released = event.kind == TrayIconEvent::Kind::Click && event.released;
    if (click_released || event.kind == TrayIconEvent::Kind::DoubleClick) {
        show_main_window(windows);
    }
}

Status create_tray_icon(TrayIcons& tray, const TrayActions& actions,
                        std::optional<std::filesystem::path> icon_file) {
    TrayIconSpec spec{TRAY_ICON_ID, TRAY_TOOLTIP, std::move(icon_file),
                      build_tray_menu(actions.shell.tray_copy())};
    // actions is copied because the caller's object may be a temporary; the copy still refers to
    // the same shell, windows and events.
    return tray.create(
        spec, [actions](const std::string& id) { handle_tray_menu_event(id, actions); },
        [&windows = actions.windows](const TrayIconEvent& event) {
            handle_tray_icon_event(event, windows);
        },
        [&shell = actions.shell](bool shown) { shell.tray_shown.store(shown); });
}

}  // namespace tw
