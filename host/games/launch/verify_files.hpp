#pragma once
// Checking each file of the launch check list against the build list by size and SHA-256, and
// keeping every checked file open until the game ends.
#include <filesystem>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "platform/file_handle.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// The open files in check-list order (the program first), or the first refusal; on a refusal
// every file opened so far is closed again.
Result<std::vector<FileHandle>> verify_check_list(TaskRunner& tasks,
                                                  const std::filesystem::path& install,
                                                  const std::vector<ManifestFile>& list);

// An existing regular file, links followed.
bool exists_as_file(const std::filesystem::path& path);

}  // namespace tw
