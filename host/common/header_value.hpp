#pragma once
// The one rule for a text that goes into an HTTP header. A line break would end the header and let
// whoever supplied the text write headers (or a request) of their own; a NUL cuts the line where
// the HTTP library reads it. Tab and bytes from 0x80 up stay, as HTTP allows them in values.
#include <string_view>

namespace tw {

bool is_header_value(std::string_view value);

// A header name: not empty, no colon, no space, and the value rule.
bool is_header_name(std::string_view name);

}  // namespace tw
