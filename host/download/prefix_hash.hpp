#pragma once
// The SHA-256 of a chunked file's part file, read from its start on the hash pool as far as its
// bytes are present, while the chunks after them still arrive: the check once the last chunk is
// in costs only what was not hashed yet, instead of a read of the whole file. One descriptor,
// opened once, is read from start to end, so the digest covers exactly the file it stands for.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "download/blocking_task.hpp"
#include "download/chunk_ranges.hpp"
#include "platform/file_handle.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// What one turn of the pool hashes before it lets other work go first. A large file's digest is
// one pass in order, and often the run's last to end: with one block a turn it waited behind the
// pool's whole queue before every MiB, and the benchmark's build took 10 % longer without SHA
// instructions. Eight MiB keep a thread at most about 45 ms on the slowest processors.
inline constexpr std::uint64_t PREFIX_HASH_TURN = 8 * 1024 * 1024;

class PrefixHash {
  public:
    // `shown` names the file in a read error. The loop is woken when the digest (or an error)
    // is there.
    PrefixHash(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker, const std::atomic<bool>& pause,
               std::shared_ptr<FileHandle> part, std::filesystem::path shown);
    // Stops: a block being hashed is finished, nothing is read afterwards.
    ~PrefixHash();
    PrefixHash(const PrefixHash&) = delete;
    PrefixHash& operator=(const PrefixHash&) = delete;

    // The first `present` bytes of the file are written: they may be hashed now.
    void reach(std::uint64_t present);
    // All `size` bytes are present: the digest follows once they are read.
    void finish(std::uint64_t size);
    // Once finished and read: the lower-case digest, "paused", or "Could not read <path>: ...".
    std::optional<Result<std::string>> result() const;
    // Work is queued or running on the pool.
    bool busy() const;
    // The descriptor hashed, for the check that it is still the file at the part file's name.
    const FileHandle& file() const;

  private:
    struct Shared;
    void kick(std::unique_lock<std::mutex>& lock);
    static void drain(const std::shared_ptr<Shared>& shared);

    TaskRunner& tasks_;
    std::shared_ptr<Shared> shared_;
};

// Bytes present from a chunked file's start: every complete chunk up to the first incomplete
// one, and what that one has from its own start.
std::uint64_t present_prefix(const std::vector<std::uint64_t>& done,
                             const std::vector<ByteRange>& ranges);

}  // namespace tw
