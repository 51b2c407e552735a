#pragma once
// What a run refuses in a file list before it fetches or hashes anything: entries that would
// share one file on disk (the same path, paths equal but for letter case, a path that is another
// entry's working file, a file that another entry needs as a folder), entries that name a
// folder, paths the system cannot hold, and sizes no real file has.
#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "games/safe_paths.hpp"

namespace tw {

// Far beyond any file a game ships, and small enough that planning one stays cheap.
inline constexpr std::uint64_t MAX_LISTED_FILE_SIZE = 1ULL << 40;  // 1 TiB

// The targets as `resolve_targets` made them; the first refusal ends the check.
Status check_download_list(const std::vector<TargetFile>& targets);

}  // namespace tw
