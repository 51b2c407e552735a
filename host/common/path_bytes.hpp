#pragma once
// The one test every text passes before it becomes a path. A NUL ends the path where the system
// reads it, so "..\0x" would pass a rule that compares whole parts and then name "..". The other
// C0 controls have no place in a folder or file name the launcher is given to use.
#include <string_view>

namespace tw {

bool has_control_byte(std::string_view text);

}  // namespace tw
