#pragma once
// What happens when windows are closed and destroyed: "main" goes to the tray instead of closing
// while close-to-tray is on and the program is not quitting, and destroying "main" takes every
// other window with it, which leaves the shell without windows and ends the program.
#include <optional>
#include <string_view>

#include "platform/window_event.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

CloseResponse handle_window_event(WindowSystem& windows, Shell& shell, const WindowEvent& event);

// Shows "main", un-minimises it and focuses it; each step's failure is ignored, and nothing
// happens when "main" does not exist.
void show_main_window(WindowSystem& windows);

// The application-wide answer of a per-web-view yes/no hook: "no" for "main" with the flag off,
// no answer otherwise.
std::optional<bool> main_window_veto(std::string_view label, bool flag);

}  // namespace tw
