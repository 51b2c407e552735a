#pragma once
// What happens when windows are closed and destroyed: "main" goes to the tray instead of closing
// while close-to-tray is on, the program is not quitting and a tray really shows the icon (with
// no tray to bring it back from, closing "main" quits), and destroying "main" takes every other
// window with it, which leaves the shell without windows and ends the program.
#include <optional>
#include <string_view>

#include "platform/window_event.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

CloseResponse handle_window_event(WindowSystem& windows, Shell& shell, const WindowEvent& event);

// The program's way out (the Exit item, `app_exit`): quitting first, so the close requests of the
// shut-down are not turned into hides, then the event loop ends with 0.
void quit_launcher(Shell& shell, WindowSystem& windows);

// Puts "main" out of the way: hidden while a tray shows the icon, minimised otherwise (a hidden
// window with no tray could not be brought back). Failures are ignored; no "main", nothing.
void put_main_window_away(Shell& shell, WindowSystem& windows);

// Shows "main", un-minimises it and focuses it; each step's failure is ignored, and nothing
// happens when "main" does not exist.
void show_main_window(WindowSystem& windows);

// The application-wide answer of a per-web-view yes/no hook: "no" for "main" with the flag off,
// no answer otherwise.
std::optional<bool> main_window_veto(std::string_view label, bool flag);

}  // namespace tw
