#pragma once
// Whole-file reads and writes for the small text files the launcher owns.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

// The file's content; nothing when there is no file. Other failures are the system's error text.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path);

// Written whole to a temporary sibling and moved over the old file, so readers never see half a
// file; the folder is created when missing.
Status write_text_file(const std::filesystem::path& path, std::string_view text,
                       std::filesystem::perms mode);

}  // namespace tw
