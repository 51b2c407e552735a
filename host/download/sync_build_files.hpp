#pragma once
// Making sure every file of a build's list stands in a folder with its listed size and digest:
// files already there are hashed, the rest are fetched by a download run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/result.hpp"
#include "download/download_files.hpp"
#include "games/file_lists.hpp"

namespace tw {

inline constexpr std::chrono::milliseconds JOB_POLL{250};

// Hears of the verify pass: bytes verified so far (with those of the file being hashed) and the
// bytes of the whole list.
using VerifyReporter = std::function<void(std::uint64_t done, std::uint64_t total)>;

// "install-progress" with stage "verifying" and speed 0, for install and move.
VerifyReporter verifying_reporter(EventSink& events, std::string game);

// The bytes that had to be fetched (or, verify-only, that would have to be), or an error text
// ("paused" among them). The folder is created when missing, also when only verifying.
Result<std::uint64_t> sync_build_files(const std::vector<ManifestFile>& files,
                                       const DownloadSource& source,
                                       const std::filesystem::path& folder,
                                       std::atomic<bool>& pause, const RunServices& services,
                                       const ProgressTarget& progress, std::uint64_t rate,
                                       bool verify_only, const EngineSettings& settings,
                                       const VerifyReporter& reporter);

// The same for a folder inside `root` (a staging folder inside its install folder): every file
// is reached from `root` one level at a time, so no link between the two is followed either.
Result<std::uint64_t> sync_build_files_beneath(
    const std::filesystem::path& root, const std::vector<ManifestFile>& files,
    const DownloadSource& source, const std::filesystem::path& folder, std::atomic<bool>& pause,
    const RunServices& services, const ProgressTarget& progress, std::uint64_t rate,
    bool verify_only, const EngineSettings& settings, const VerifyReporter& reporter);

// The same through a root folder already open (`root_path` names it for messages), so a caller
// that checked the folder acts on the very folder it checked.
Result<std::uint64_t> sync_build_files_in(
    const FolderHandle& root, const std::filesystem::path& root_path,
    const std::vector<ManifestFile>& files, const DownloadSource& source,
    const std::filesystem::path& folder, std::atomic<bool>& pause, const RunServices& services,
    const ProgressTarget& progress, std::uint64_t rate, bool verify_only,
    const EngineSettings& settings, const VerifyReporter& reporter);

}  // namespace tw
