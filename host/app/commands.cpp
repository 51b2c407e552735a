/*
 * Fills one command table from the separate parts of the program, giving each part what it needs
 * out of the application context. The install services built here serve both the install commands
 * and the run that finishes interrupted moves at start.
 */
#include "app/commands.hpp"

#include "platform/gtk/gtk_shell.hpp"

#include "app/periphery_commands.hpp"
#include "app/periphery_services.hpp"
#include "auth/auth_commands.hpp"
#include "games/games_commands.hpp"
#include "games/install/install_commands.hpp"
#include "games/launch/launch_commands.hpp"
#include "reports/reports_commands.hpp"
#include "shell/notify.hpp"
#include "shell/shell_commands.hpp"
#include "updater/updater_commands.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

// A note for the user from a command that succeeded: a line on standard error at once, and a
// desktop notification from the main thread, where the notifier lives.
std::function<void(const std::string&)> desktop_notice(PeripheryServices& periphery) {
    // Holds the periphery by reference, so the periphery must outlive every copy of this function
    // that a service keeps.
    return [&periphery](const std::string& text) {
        periphery.warn(text);
        // The text is captured by value because the posted work may run after the caller's string
        // is gone.
        GtkShell::post_to_main([&periphery, text] {
            (void)show_notification(periphery.notifier,
                                    prepare_notification("Tarnwick", text, std::nullopt),
                                    periphery.warn);
        });
    };
}

// The API address is the origin and the suffix simply joined, with nothing put between them, so
// any separator has to be part of one of the two constants.
InstallServices install_services(AppContext& app) {
    return InstallServices{
        app.games,
        app.folders,
        app.tasks,
        app.periphery.events,
        std::string(settings::GAMES_ORIGIN) + std::string(settings::GAMES_API_SUFFIX),
        desktop_notice(app.periphery)};
}

}  // namespace

void finish_interrupted_moves_after_start(AppContext& app) {
    if (auto started = start_finishing_moves(install_services(app)); !started) {
        app.periphery.warn("finishing interrupted moves: " + started.error());
    }
}

CommandTable build_command_table(AppContext& app) {
    CommandTable table;
    register_shell_commands(table, app.shell, app.windows);
    register_auth_commands(table, app.accounts);
    register_reports_commands(table);
    register_periphery_commands(table, app);
    add_games_commands(table, GamesServices{app.games, app.folders, app.folder_dialog, app.reveal});
    add_install_commands(table, install_services(app));
    // Endpoint, key and version are read from the configuration at this moment, so a change to the
    // configuration has to be made before the table is built.
    register_updater_commands(
        table, UpdaterServices{app.self_update,
                               app.pending,
                               app.games,
                               app.windows,
                               app.update_marker,
                               app.periphery.process,
                               app.tasks,
                               UpdaterSettings{app.config.updater.endpoint,
                                               app.config.updater.public_key, app.config.version},
                               {}});
    add_launch_commands(table, app.launch);
    return table;
}

}  // namespace tw
