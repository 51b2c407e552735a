#pragma once
// The bridge commands of the desktop periphery: start requests, tray menu, autostart, desktop
// shortcuts, notifications, the taskbar badge, audio devices and idle time.
#include "app/app_context.hpp"
#include "command/dispatcher.hpp"

namespace tw {

void register_periphery_commands(CommandTable& table, AppContext& app);

struct PeripheryServices;
// The same with only what these commands use.
void add_periphery_commands(CommandTable& table, Shell& shell, PeripheryServices& services);

// The shell's text when the calling view is not a window of its own.
inline constexpr const char* NOT_A_WINDOW_TEXT = "the calling web view is not a window";

}  // namespace tw
