#pragma once
// The command table of the running program. A command enters it when its body exists; until
// then its name is simply not found.
#include "app/app_context.hpp"
#include "command/dispatcher.hpp"

namespace tw {

CommandTable build_command_table(AppContext& app);

// Once the set-up is done: the moves that a kill interrupted, finished off the main thread, with
// the services the commands have. A run that cannot start is a line on standard error; the
// notes wait for the next start or the game's next move.
void finish_interrupted_moves_after_start(AppContext& app);

}  // namespace tw
