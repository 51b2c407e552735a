#pragma once
// The command table of the running program. A command enters it when its body exists; until
// then its name is simply not found.
#include "app/app_context.hpp"
#include "command/dispatcher.hpp"

namespace tw {

CommandTable build_command_table(AppContext& app);

}  // namespace tw
