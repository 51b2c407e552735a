#pragma once
// The install commands of the bridge: install, update and verify; pre-release staging, its pause
// and its apply; uninstall and discard; move; the quick check, locating and registering.
#include "games/install/install_services.hpp"

namespace tw {

class CommandTable;

void add_install_commands(CommandTable& table, InstallServices services);

// What a kill left of a move, finished after start-up on a run of its own, each game under its
// guard (finish_interrupted_moves); the error when the run cannot be started.
Status start_finishing_moves(InstallServices services);

}  // namespace tw
