#pragma once
// What every job of one run shares, whichever of the run's receiving loops drives it: counters,
// the bandwidth bucket, the event spacing, the wake-up of the loops and the services of the run.
// Each loop has a transfer multi handle of its own; what is here may be touched from any of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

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
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> fetched{0};
    std::mutex emit_mutex;
    time_point last_emit;  // under emit_mutex
    std::size_t buffer_size;

    std::shared_ptr<LoopWaker> waker;  // wakes every loop of the run
    FolderHandle root;
    std::filesystem::path root_path;

    bool paused() const { return pause.load(); }
    // Counts n written bytes, emits progress when due and answers how long the job must wait
    // for the bandwidth limit (zero for no wait).
    std::chrono::nanoseconds progress_step(std::uint64_t n);
};

}  // namespace tw
