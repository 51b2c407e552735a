#pragma once
#include "command/command_table.hpp"

namespace tw {

// auth_sign_in, auth_refresh and auth_sign_out (tasks); auth_has_session, import_legacy and
// find_legacy_brackenmoor (answered at once).
class Accounts;

void register_auth_commands(CommandTable& table, Accounts& accounts);

}  // namespace tw
