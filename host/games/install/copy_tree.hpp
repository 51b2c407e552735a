#pragma once
// Copying a game folder for a move to another file system: reached the way the remover reaches
// it, links and mounts skipped, permission bits kept (owners and times are not).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

inline constexpr std::size_t COPY_BUFFER_SIZE = 1024 * 1024;

// Told after every block written: the bytes copied so far and the copy's total.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;

// The bytes of the plain files beneath the folder: what a copy of it writes.
std::uint64_t folder_size(const FolderHandle& folder);

struct CopyRun {
    const std::atomic<bool>& pause;
    std::uint64_t total = 0;
    std::uint64_t copied = 0;
    CopyProgress progress;
    std::optional<std::uint32_t> mode;  // the permission bits of the folder itself
};

// Copies the folder into `to`, a folder the move made for it (or made by an earlier run of the
// same move, which its note names); a file already there with the source's length is kept.
// "paused" once the flag is set (looked at before each entry and each block); "could not
// read|write <path>: ..." or the system's text alone for a listing or a read that fails.
Status copy_tree(const FolderHandle& from, const std::filesystem::path& from_path,
                 const FolderHandle& to, const std::filesystem::path& to_path, CopyRun& run);

}  // namespace tw
