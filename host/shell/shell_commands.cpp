/*
 * Adds three commands to the table, with handlers that change the shell's state or act on the
 * window system. The handlers hold Shell and WindowSystem by reference, so both must outlive the
 * table's use of them. Each handler itself reports success unconditionally.
 */
#include "shell/shell_commands.hpp"

#include <string>

#include "command/command_builder.hpp"
#include "shell/window_events.hpp"

namespace tw {

void register_shell_commands(CommandTable& table, Shell& shell, WindowSystem& windows) {
    table.add(make_command<bool>("set_shell_prefs", RunsOn::Call, {"closeToTray"},
                                 [&shell](bool close_to_tray) -> Status {
                                     shell.close_to_tray.store(close_to_tray);
                                     return {};
                                 }));
    table.add(make_command<>("app_exit", RunsOn::Call, {}, [&shell, &windows]() -> Status {
        quit_launcher(shell, windows);
        return {};
    }));
    table.add(make_command<>("hide_to_tray", RunsOn::Call, {}, [&shell, &windows]() -> Status {
        put_main_window_away(shell, windows);
        return {};
    }));
}

}  // namespace tw
