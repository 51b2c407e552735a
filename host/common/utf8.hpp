#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

bool is_valid_utf8(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// A path as text for answers, records and messages: its characters kept, parts that are not
// valid Unicode replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tw
