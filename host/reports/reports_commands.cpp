/*
 * Adds two commands to the table that pass their arguments on unchanged to the reports code and
 * answer success once that call returns.
 */
#include "reports/reports_commands.hpp"

#include <optional>
#include <string>

#include "command/command_builder.hpp"
#include "reports/report_switches.hpp"

namespace tw {

void register_reports_commands(CommandTable& table) {
    table.add(make_command<bool, std::optional<std::string>>(
        "reports_configure", RunsOn::Call, {"enabled", "playerTag"},
        [](bool enabled, std::optional<std::string> player_tag) -> Status {
            reports::reports_configure(enabled, player_tag);
            return {};
        }));
    // The names follow the order of the handler's parameters; swapping the two plain strings or
    // the two optional ones would still compile.
    table.add(make_command<std::string, std::string, std::optional<std::string>,
                           std::optional<std::string>>(
        "report_error", RunsOn::Call, {"what", "message", "stack", "game"},
        [](std::string what, std::string message, std::optional<std::string> stack,
           std::optional<std::string> game) -> Status {
            reports::report_error(what, message, stack, game);
            return {};
        }));
}

}  // namespace tw
