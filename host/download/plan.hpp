#pragma once
// A list of files turned into the jobs of a run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.hpp"
#include "download/chunked_file.hpp"
#include "download/engine_settings.hpp"
#include "games/safe_paths.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

struct DownloadJob {
    enum class Kind { WholeFile, Chunk, VerifyFile };
    Kind kind;
    std::size_t file;       // index into the whole or chunked list
    std::size_t chunk = 0;  // for Chunk jobs

    bool operator==(const DownloadJob&) const = default;
};

struct DownloadPlan {
    std::vector<TargetFile> whole;
    std::vector<ChunkedFile> chunked;
    std::vector<DownloadJob> jobs;  // list order; one file's chunks together, in chunk order
    std::uint64_t present = 0;      // bytes of chunked files already there
};

// Large files are prepared now (folder, sidecar, sized part file); small ones only when their
// job starts. The first failure ends the planning.
Result<DownloadPlan> plan_download(const std::vector<TargetFile>& targets,
                                   const EngineSettings& settings, const FolderHandle& root,
                                   const std::filesystem::path& root_path);

}  // namespace tw
