#pragma once
// The SHA-256 of a file as its bytes arrive, computed on the hash pool: the run's loop hands over
// each piece it has written and goes on receiving, so fetching and hashing overlap and one
// file's hash never waits for another's. The bytes are hashed in the order they were handed
// over, by one task at a time; the digest is ready soon after the last piece.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "download/blocking_task.hpp"
#include "download/sha256.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// Bytes handed over in one step, and how many may wait for the hash before the transfer is held.
inline constexpr std::size_t STREAM_HASH_BLOCK = 1024 * 1024;
inline constexpr std::size_t STREAM_HASH_BACKLOG = 8 * STREAM_HASH_BLOCK;

// Emptied blocks of STREAM_HASH_BLOCK bytes' room, shared by the whole process, so a build's
// thousands of small files do not each touch fresh memory.
std::vector<char> take_spare_block();
void give_spare_block(std::vector<char> block);

class StreamHash {
  public:
    // Goes on from `start` (the bytes a part file already held). The loop is woken when the hash
    // has caught up after being behind, and when the digest is ready.
    StreamHash(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker, Sha256 start);
    // The hash stops at its next look; what it still held is dropped.
    ~StreamHash();
    StreamHash(const StreamHash&) = delete;
    StreamHash& operator=(const StreamHash&) = delete;

    void add(std::span<const char> bytes);
    // No more bytes come; the digest follows.
    void finish();
    // More is waiting for the hash than it may hold: the transfer should take no piece now.
    bool behind() const;
    // Work is queued or running.
    bool busy() const;
    // The digest, once finished and every byte hashed.
    std::optional<std::string> digest() const;

  private:
    struct Shared;
    void hand_over();
    static void drain(const std::shared_ptr<Shared>& shared);

    TaskRunner& tasks_;
    std::shared_ptr<Shared> shared_;
    std::vector<char> filling_;
};

}  // namespace tw
