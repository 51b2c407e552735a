#pragma once
#include <string>

#include "common/result.hpp"

namespace tw {

// Hands an http(s) address to the desktop's handler for web addresses, else to xdg-open; never
// through a shell, so the address is never read as a command.
Status open_uri_with_default_handler(const std::string& uri);

}  // namespace tw
