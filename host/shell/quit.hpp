#pragma once
// The launcher's one way out while it runs: the tray's Quit item, the app_exit command and the
// self-update all end it here, so what has to happen on the way out happens for each.
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

// Marks the shell as quitting first, so the close requests of the shut-down are not turned into
// hides, then ends the event loop with 0.
void quit_launcher(Shell& shell, WindowSystem& windows);

}  // namespace tw
