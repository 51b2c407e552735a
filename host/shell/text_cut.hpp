#pragma once
#include <string_view>

namespace tw {

// The first `n` characters (Unicode scalar values) of UTF-8 text; never cuts inside a character.
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace tw
