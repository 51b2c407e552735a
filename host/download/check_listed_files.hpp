#pragma once
// The check pass over files already in the folder: each listed file is opened beneath the root
// and hashed on the hash pool, many at once, while the outcome is taken and reported in list
// order, one file after the other, as if they were checked one at a time.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.hpp"
#include "download/sync_build_files.hpp"
#include "games/safe_paths.hpp"
#include "platform/folder_handle.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// Files hashed ahead of the one being reported; bounds the queued work, not the threads.
inline constexpr std::size_t CHECK_AHEAD = 256;

// The indices of the targets that must be fetched (absent, another size, another digest, not a
// plain file), in list order; or the first error in list order ("paused" among them). Every
// hash has ended when it returns, so `pause` and `root` need only outlive the call.
Result<std::vector<std::size_t>> check_listed_files(const FolderHandle& root,
                                                    const std::filesystem::path& root_path,
                                                    const std::vector<TargetFile>& targets,
                                                    const std::atomic<bool>& pause,
                                                    TaskRunner& tasks, std::uint64_t total,
                                                    const VerifyReporter& reporter);

}  // namespace tw
