#pragma once
// The bridge command that starts a game.
#include "games/launch/launch_services.hpp"

namespace tw {

class CommandTable;

// `services` lives as long as the table: running games' watchers keep using it.
void add_launch_commands(CommandTable& table, const LaunchServices& services);

}  // namespace tw
