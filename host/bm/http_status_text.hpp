#pragma once
#include <string>

namespace tw {

// The status number, a blank and its standard reason phrase ("502 Bad Gateway"); a status
// without a standard phrase reads "<unknown status code>" in its place.
std::string status_with_reason(long status);

}  // namespace tw
