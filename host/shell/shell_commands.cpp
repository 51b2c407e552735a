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
    // Quitting first, so the close requests of the shut-down are not turned into hides.
    table.add(make_command<>("app_exit", RunsOn::Call, {}, [&shell, &windows]() -> Status {
        shell.quitting.exchange(true);
        windows.exit(0);
        return {};
    }));
    table.add(make_command<>("hide_to_tray", RunsOn::Call, {}, [&windows]() -> Status {
        const std::string label(MAIN_WINDOW_LABEL);
        if (windows.exists(label)) {
            (void)windows.hide(label);
        }
        return {};
    }));
}

}  // namespace tw
