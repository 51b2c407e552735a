#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

bool is_valid_utf8(std::string_view text);

// The code point starting at text[at] and its length in bytes. Anything that is not the one
// valid UTF-8 form of a code point (a stray byte, a cut sequence, an overlong form, a surrogate)
// reads as U+FFFD one byte long.
struct DecodedChar {
    char32_t code_point;
    std::size_t length;
};
DecodedChar decode_utf8_at(std::string_view text, std::size_t at);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// A path as text for answers, records and messages: its characters kept, parts that are not
// valid Unicode replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tw
