#include "app/commands.hpp"

#include "app/periphery_commands.hpp"
#include "auth/auth_commands.hpp"
#include "games/games_commands.hpp"
#include "reports/reports_commands.hpp"
#include "shell/shell_commands.hpp"

namespace tw {

CommandTable build_command_table(AppContext& app) {
    CommandTable table;
    register_shell_commands(table, app.shell, app.windows);
    register_auth_commands(table, app.accounts);
    register_reports_commands(table);
    register_periphery_commands(table, app);
    add_games_commands(table, GamesServices{app.games, app.folders, app.folder_dialog, app.reveal});
    return table;
}

}  // namespace tw
