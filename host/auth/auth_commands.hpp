#pragma once
#include "app/app_context.hpp"
#include "app/dispatcher.hpp"

namespace tw {

// auth_sign_in, auth_refresh and auth_sign_out (tasks); auth_has_session, import_legacy and
// find_legacy_brackenmoor (answered at once).
void register_auth_commands(CommandTable& table, AppContext& app);

}  // namespace tw
