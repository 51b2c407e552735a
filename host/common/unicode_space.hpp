#pragma once
#include <string_view>
#include <vector>

namespace tw {

// True for the code points with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t cp);

// Splits UTF-8 text at runs of Unicode white space; empty pieces are skipped. Bytes that are not
// valid UTF-8 are kept inside words.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace tw
