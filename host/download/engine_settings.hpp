#pragma once
#include <cstdint>

namespace tw {

inline constexpr std::uint64_t PARALLEL_JOBS = 4;
inline constexpr std::uint64_t CHUNKED_MIN_SIZE = 64ULL * 1024 * 1024;
inline constexpr std::uint64_t CHUNK_SIZE = 32ULL * 1024 * 1024;

// How a run splits its work; every caller passes the defaults.
struct EngineSettings {
    std::uint64_t parallel_jobs = PARALLEL_JOBS;  // 0 counts as 1
    std::uint64_t chunked_min_size = CHUNKED_MIN_SIZE;
    std::uint64_t chunk_size = CHUNK_SIZE;
};

}  // namespace tw
