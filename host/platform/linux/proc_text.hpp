#pragma once
// Reading the small text files of /proc.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// The whole file; none when it cannot be opened or read.
std::optional<std::string> read_proc_file(const std::filesystem::path& path);

// The NUL-separated entries of cmdline or environ.
std::vector<std::string> nul_separated(const std::string& raw);

}  // namespace tw
