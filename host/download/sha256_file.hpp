#pragma once
// Hashing a whole file in 1 MiB blocks, looking at the pause flag around every block. Blocking:
// it runs on the hash pool.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.hpp"
#include "platform/file_handle.hpp"

namespace tw {

inline constexpr std::size_t HASH_BUFFER_SIZE = 1024 * 1024;

// This thread's read buffer for hashing: HASH_BUFFER_SIZE bytes on a page boundary, so the
// system copies whole pages into it. One per hashing thread, never freed before the thread ends.
std::span<char> hash_read_buffer();

// The lower-case digest, "paused", or "Could not open|read <path>: ...". With a counter, the
// length of every block read is added to it so a waiting caller can report progress.
Result<std::string> sha256_file(const std::filesystem::path& path, const std::atomic<bool>& pause,
                                std::atomic<std::uint64_t>* counter);

// The same over a file already open; `stop` is asked before the first and after every block.
Result<std::string> sha256_open_file(FileHandle& file, const std::filesystem::path& shown,
                                     const std::function<bool()>& stop,
                                     std::atomic<std::uint64_t>* counter);

}  // namespace tw
