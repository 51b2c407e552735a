#pragma once
#include <string>
#include <string_view>

#include "common/ascii_case.hpp"  // ascii_lower, equal_ignoring_ascii_case

namespace tw {

// The text lower-cased with the full Unicode case mapping (one code point may become several,
// a final sigma becomes the final form). Bytes that are not valid UTF-8 become U+FFFD first.
std::string unicode_lower(std::string_view text);

}  // namespace tw
