#pragma once
// Which file system holds a path: two paths on one file system can be renamed into each other.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw {

// The device of the file system that holds the path (links followed); none when it cannot be
// read.
std::optional<std::uint64_t> file_system_id(const std::filesystem::path& path);

}  // namespace tw
