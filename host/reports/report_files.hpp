#pragma once
// Files of the reports folder: every one is written to a temporary file beside it, flushed to
// the disk and then renamed over its target, so a reader never sees a half-written file.
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace tw::reports {

// The target with its extension replaced by "tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Returns the first failure; the previous file at the target stays untouched and a temporary
// file may be left behind.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// REPORTS_DIR joined with the file name; none while the folder is unset.
std::optional<std::filesystem::path> report_file_path(std::string_view file_name);

}  // namespace tw::reports
