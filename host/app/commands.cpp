#include "app/commands.hpp"

namespace tw {

CommandTable build_command_table(AppContext& /*app*/) {
    CommandTable table;
    return table;
}

}  // namespace tw
