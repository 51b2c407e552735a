#pragma once
// The bridge commands of the shell state: close-to-tray preference, quitting, hiding to the tray.
#include "command/command_table.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

void register_shell_commands(CommandTable& table, Shell& shell, WindowSystem& windows);

}  // namespace tw
