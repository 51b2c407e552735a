#pragma once
// What a run refuses in a file list before it fetches or hashes anything: entries that would
// share one file on disk (the same path, paths equal but for letter case, a path that is another
// entry's working file, a file that another entry needs as a folder), entries that name a
// folder, paths the system cannot hold, sizes no real file has, and lists larger than any build.
#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "games/safe_paths.hpp"

namespace tw {

// Far beyond any file a game ships, and small enough that planning one stays cheap.
inline constexpr std::uint64_t MAX_LISTED_FILE_SIZE = 1ULL << 40;  // 1 TiB
// Every chunk, part file and sidecar of a list is planned and made before its first request, so
// the list as a whole is bounded too, far beyond any build.
inline constexpr std::uint64_t MAX_LISTED_TOTAL_SIZE = 1ULL << 44;  // 16 TiB

// The targets as `resolve_targets` made them; the first refusal ends the check.
Status check_download_list(const std::vector<TargetFile>& targets);

}  // namespace tw
