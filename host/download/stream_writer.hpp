#pragma once
// The bytes of a file fetched in order, as they arrive: gathered a MiB at a time and handed to
// the hash pool, where one task at a time writes each block to the file and hashes it. The run's
// loop only receives, fetching overlaps writing and hashing, and one file's work never waits for
// another's. Blocks reach the file in the order they were added, and a failed write ends the
// writing, so the file always holds the first `written()` bytes from the start offset and, past
// them, nothing but what a failed write left of its piece.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "download/blocking_task.hpp"
#include "download/sha256.hpp"
#include "platform/file_handle.hpp"
#include "platform/io_result.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// Bytes handed over in one step, and how many may wait for the pool before the transfer is held.
inline constexpr std::size_t STREAM_BLOCK = 1024 * 1024;
inline constexpr std::size_t STREAM_BACKLOG = 8 * STREAM_BLOCK;

// Emptied blocks of STREAM_BLOCK bytes' room, shared by the whole process, so a build's
// thousands of small files do not each touch fresh memory.
std::vector<char> take_spare_block();
void give_spare_block(std::vector<char> block);

class StreamWriter {
  public:
    // Writes through `file` from `offset` on and hashes what it writes, going on from `hash` (the
    // bytes before `offset`); without a hash it only writes. The loop is woken when the pool has
    // caught up after being behind, when a write fails, and when a finished stream is all
    // written (and hashed). Streams into one file share `file_lock`, so one of them writes at a
    // time: the kernel lets one writer into a file at once, and the others spun for it on their
    // cores (a tenth of a download's CPU time went to that while chunks of a file arrived side
    // by side); waiting for the lock, a pool thread sleeps.
    StreamWriter(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker,
                 std::shared_ptr<FileHandle> file, std::uint64_t offset, std::optional<Sha256> hash,
                 std::shared_ptr<std::mutex> file_lock = nullptr);
    // Stops: a block being written is finished, the rest is dropped, and nothing touches the
    // file afterwards.
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void add(std::span<const char> bytes);
    // No more bytes come; the last block goes to the pool.
    void finish();
    // For a run that ends: stops the pool's work, then writes what is still waiting on the
    // calling thread, unhashed. Nothing may be added afterwards.
    IoResult<void> write_rest();

    // More is waiting for the pool than it may hold: the transfer should take no piece now.
    bool behind() const;
    // Work is queued or running on the pool.
    bool busy() const;
    // Bytes from the start offset that have reached the file.
    std::uint64_t written() const;
    // The write that failed; nothing after it is written.
    std::optional<std::error_code> failure() const;
    // Once finished and every byte written: the digest of the bytes before the start offset and
    // every byte written (empty for a stream without a hash).
    std::optional<std::string> digest() const;
    // Finished and every byte written.
    bool complete() const { return digest().has_value(); }

  private:
    struct Shared;
    void hand_over();
    static void drain(const std::shared_ptr<Shared>& shared);

    TaskRunner& tasks_;
    std::shared_ptr<Shared> shared_;
    std::vector<char> filling_;
};

}  // namespace tw
