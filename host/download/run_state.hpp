#pragma once
// What every job of one run shares: the transfers' multi handle, counters, the bandwidth
// bucket, the event spacing and the services of the run. Only the run's thread touches it,
// except the counters that hashing reads.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "download/blocking_task.hpp"
#include "download/download_files.hpp"
#include "download/token_bucket.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL{250};
inline constexpr std::chrono::milliseconds PAUSE_POLL{200};

struct RunState {
    using time_point = EngineClock::time_point;

    RunState(const DownloadSource& source, std::atomic<bool>& pause, const RunServices& services,
             const ProgressTarget& progress, std::uint64_t rate, std::uint64_t total);

    const DownloadSource& source;
    std::atomic<bool>& pause;
    const RunServices& services;
    const ProgressTarget& progress;
    EngineClock& clock;
    const time_point start;
    TokenBucket bucket;
    const std::uint64_t total;
    std::uint64_t done = 0;
    std::uint64_t fetched = 0;
    time_point last_emit;
    std::size_t buffer_size;

    CURLM* multi = nullptr;
    std::shared_ptr<LoopWaker> waker;
    FolderHandle root;
    std::filesystem::path root_path;

    bool paused() const { return pause.load(); }
    // Counts n written bytes, emits progress when due and answers how long the job must wait
    // for the bandwidth limit (zero for no wait).
    std::chrono::nanoseconds progress_step(std::uint64_t n);
};

}  // namespace tw
