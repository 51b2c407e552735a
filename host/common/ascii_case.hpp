#pragma once
// Only A-Z folded to a-z: how file-list paths, digests and program names from a case-insensitive
// world compare.
#include <string>
#include <string_view>

namespace tw {

std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace tw
