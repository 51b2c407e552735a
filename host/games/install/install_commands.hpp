#pragma once
// The install commands of the bridge: install, update and verify; pre-release staging, its pause
// and its apply; uninstall and discard; move; the quick check, locating and registering.
#include "games/install/install_services.hpp"

namespace tw {

class CommandTable;

void add_install_commands(CommandTable& table, InstallServices services);

}  // namespace tw
