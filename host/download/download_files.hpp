#pragma once
// A download run: the files that still have to be fetched, up to four at once (each received on
// a thread of its own), each checked by SHA-256 and moved into place, with progress events and
// the run's bandwidth limit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "download/engine_clock.hpp"
#include "download/engine_settings.hpp"
#include "download/progress.hpp"
#include "download/token_policy.hpp"
#include "games/safe_paths.hpp"
#include "platform/folder_handle.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// Where a build's files are: base address, game segment and build segment of the file URLs.
struct DownloadSource {
    std::string base;
    std::string game;
    std::string build;
};

// The session token as it stands now; read before every request attempt, from whichever of the
// run's receiving threads makes it, so possibly from several at once.
using TokenSource = std::function<std::optional<std::string>()>;

// What a run takes from the application.
struct RunServices {
    TaskRunner& tasks;  // its hash pool hashes files
    TokenSource token;
    EngineClock* clock = nullptr;  // none: the system's
    TokenPolicy token_policy = TokenPolicy::from_settings();
    // A transfer that receives nothing for this long ends as interrupted, so a silent server
    // cannot hold a job for ever (a pause ends the run sooner whatever the server does).
    std::chrono::seconds stall_limit{60};
};

// Runs inside the calling task and returns when the run ends: success, "paused", or the first
// error of a job or of the planning. `folder` is the install (or staging) folder every target
// lies beneath; nothing beneath it is reached through a symbolic link.
Status download_files(const std::vector<TargetFile>& files, const std::filesystem::path& folder,
                      const DownloadSource& source, std::atomic<bool>& pause,
                      const RunServices& services, const ProgressTarget& progress,
                      std::uint64_t rate, const EngineSettings& settings);

// The same in a folder already open, whose path `folder` names for messages.
Status download_files_in(const FolderHandle& root, const std::vector<TargetFile>& files,
                         const std::filesystem::path& folder, const DownloadSource& source,
                         std::atomic<bool>& pause, const RunServices& services,
                         const ProgressTarget& progress, std::uint64_t rate,
                         const EngineSettings& settings);

}  // namespace tw
