#include "app/commands.hpp"

#include "games/games_commands.hpp"
#include "app/periphery_commands.hpp"
#include "auth/auth_commands.hpp"
#include "reports/reports_commands.hpp"
#include "shell/shell_commands.hpp"

namespace tw {

CommandTable build_command_table(AppContext& app) {
    CommandTable table;
    register_shell_commands(table, app);
    register_auth_commands(table, app);
    register_reports_commands(table, app);
    register_periphery_commands(table, app);
    register_games_commands(table, app);
    return table;
}

}  // namespace tw
