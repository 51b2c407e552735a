#pragma once
// The bridge commands of the shell state: close-to-tray preference, quitting, hiding to the tray.
#include "app/app_context.hpp"
#include "app/dispatcher.hpp"

namespace tw {

void register_shell_commands(CommandTable& table, AppContext& app);
// The same commands over just what they use.
void register_shell_commands(CommandTable& table, Shell& shell, WindowSystem& windows);

}  // namespace tw
