#pragma once
#include <string>
#include <string_view>

namespace tw {

// The text lower-cased with the full Unicode case mapping (one code point may become several,
// a final sigma becomes the final form). Bytes that are not valid UTF-8 become U+FFFD first.
std::string unicode_lower(std::string_view text);

// Only A-Z folded to a-z: how file-list paths and digests from a case-insensitive world compare.
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace tw
