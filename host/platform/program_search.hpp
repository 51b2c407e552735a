#pragma once
// Finding a program by name the way a shell would, without running one.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tw {

// The first folder of the colon-separated `search_path` that holds an executable regular file
// of that name (links followed); empty and relative entries are skipped.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path);

// An executable regular file (links followed).
bool is_executable_file(const std::filesystem::path& path);

}  // namespace tw
