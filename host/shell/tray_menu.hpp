#pragma once
// The tray menu as a model built from what the page said (games, signed in or not), the command
// that updates it, and what the menu's items and the icon's clicks do.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/event_sink.hpp"
#include "platform/tray_icon.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

inline constexpr std::size_t TRAY_GAMES_MAX = 12;
inline constexpr std::size_t TRAY_NAME_MAX = 40;
inline constexpr const char* TRAY_ICON_ID = "main";
inline constexpr const char* TRAY_TOOLTIP = "Tarnwick";

// Open, separator, [games, separator], [Settings, Sign out, separator], Exit.
TrayMenu build_tray_menu(const TrayState& state);

// What the tray's handlers act on; every member lives as long as the process.
struct TrayActions {
    Shell& shell;
    WindowSystem& windows;
    EventSink& events;
};

// Stores the new state and rebuilds the menu only when games or signedIn differ from the stored
// ones. The state is stored before the menu is built, so a failed rebuild is not retried by the
// same call.
Status set_tray_menu(Shell& shell, TrayIcons& tray, std::vector<TrayGame> games, bool signed_in);

void handle_tray_menu_event(const std::string& id, const TrayActions& actions);
void handle_tray_icon_event(const TrayIconEvent& event, WindowSystem& windows);

// The set-up's tray step: the icon "main" with the menu of the current state. A missing tray host
// is not a failure; only an icon or menu that cannot be built is.
Status create_tray_icon(TrayIcons& tray, const TrayActions& actions,
                        std::optional<std::filesystem::path> icon_file);

}  // namespace tw
