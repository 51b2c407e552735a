/*
 * Hashes a byte stream on the pool while its owner goes on receiving. The owner gathers bytes into
 * blocks and queues them; a drain task takes them in order and feeds the hash until the queue is
 * empty. Everything both sides touch lives in Shared, which the task co-owns, so it outlives the
 * owner if a block is still being hashed. The digest is made once, by the drain task or by finish,
 * whichever finds the queue empty with no more bytes to come.
 */
#include "download/stream_hash.hpp"

#include <deque>
#include <mutex>

namespace tw {

// The mutex guards these fields, except that the task updates the hash without it. That is sound
// because running admits one task at a time, and finish touches the hash only when running is
// false.
struct StreamHash::Shared {
    std::mutex mutex;
    std::deque<std::vector<char>> queue;
    std::size_t queued = 0;
    bool running = false;  // a drain task owns `hash`
    bool finishing = false;
    bool stopped = false;
    bool was_behind = false;
    std::optional<std::string> digest;
    Sha256 hash;
    std::shared_ptr<LoopWaker> waker;
};

namespace {

// Emptied blocks of every file's hash, kept for the next: a fresh MiB for each of a build's
// thousands of small files would cost the system more in first touches than the hash itself.
class BlockPool {
  public:
    std::vector<char> take() {
        std::vector<char> block;
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                block = std::move(free_.back());
                free_.pop_back();
            }
        }
        // Clearing keeps the capacity, so reserve allocates only when the pool had no block to
        // offer.
        block.clear();
        block.reserve(STREAM_HASH_BLOCK);
        return block;
    }
    void give(std::vector<char> block) {
        std::lock_guard lock(mutex_);
        // A block that lost its room, such as a moved-from one, is not kept, and neither is one
        // beyond the limit.
        if (free_.size() < KEPT && block.capacity() >= STREAM_HASH_BLOCK) {
            free_.push_back(std::move(block));
        }
    }

  private:
    // Enough for the parallel files' backlogs of a run; the rest go back to the system.
    static constexpr std::size_t KEPT = 32;
    std::mutex mutex_;
    std::vector<std::vector<char>> free_;
};

BlockPool& blocks() {
    static BlockPool pool;
    return pool;
}

}  // namespace

std::vector<char> take_spare_block() {
    return blocks().take();
}

void give_spare_block(std::vector<char> block) {
    blocks().give(std::move(block));
}

namespace {

void wake(const std::shared_ptr<LoopWaker>& waker) {
    if (waker) {
        waker->wake();
    }
}

}  // namespace

StreamHash::StreamHash(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker, Sha256 start)
    : tasks_(tasks), shared_(std::make_shared<Shared>()) {
    shared_->hash = std::move(start);
    shared_->waker = std::move(waker);
    filling_ = blocks().take();
}

// Does not wait for a running task: that task finishes its block, then sees stopped and leaves.
// Dropping the waker under the lock means it cannot wake the loop afterwards.
StreamHash::~StreamHash() {
    blocks().give(std::move(filling_));
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    for (auto& block : shared_->queue) {
        blocks().give(std::move(block));
    }
    shared_->queue.clear();
    shared_->waker.reset();
}

void StreamHash::add(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // With 1,000,000 bytes gathered and 100,000 arriving, 48,576 fill the block to 1,048,576
        // and the other 51,424 start the next one.
        const std::size_t room = STREAM_HASH_BLOCK - filling_.size();
        const std::size_t n = std::min(room, bytes.size());
        filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<long>(n));
        bytes = bytes.subspan(n);
        if (filling_.size() == STREAM_HASH_BLOCK) {
            hand_over();
        }
    }
}

// Must be called with at least one byte gathered, since drain takes an empty block to mean that
// the queue had none.
void StreamHash::hand_over() {
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queued += filling_.size();
        shared_->queue.push_back(std::move(filling_));
        // Decided under the same lock as the push: either a running task will still see this
        // block, or a new one is started for it.
        start = !shared_->running;
        shared_->running = true;
    }
    filling_ = blocks().take();
    if (start) {
        tasks_.spawn_hash([shared = shared_] { drain(shared); });
    }
}

void StreamHash::drain(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::vector<char> block;
        std::shared_ptr<LoopWaker> to_wake;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopped) {
                shared->running = false;
                return;
            }
            if (shared->queue.empty()) {
                shared->running = false;
                if (shared->finishing) {
                    // The lock is held here, so finish cannot make the digest a second time.
                    shared->digest = shared->hash.hex_digest();
                    to_wake = shared->waker;
                }
            } else {
                block = std::move(shared->queue.front());
                shared->queue.pop_front();
            }
        }
        if (block.empty()) {
            wake(to_wake);
            return;
        }
        // Hashed outside the lock, so the owner can go on queueing and asking for the state
        // meanwhile.
        shared->hash.update(block);
        const std::size_t hashed = block.size();
        blocks().give(std::move(block));
        std::lock_guard lock(shared->mutex);
        // Subtracted only now, so queued also counts the block being hashed.
        shared->queued -= hashed;
        // The transfer waits for this: let it go on once half the backlog is hashed.
        if (shared->was_behind && shared->queued <= STREAM_HASH_BACKLOG / 2) {
            shared->was_behind = false;
            wake(shared->waker);
        }
    }
}

// Call once, after the last add. A short final block is queued like a full one; if a task is still
// running, it makes the digest when it finds the queue empty.
void StreamHash::finish() {
    if (!filling_.empty()) {
        hand_over();
    }
    std::lock_guard lock(shared_->mutex);
    shared_->finishing = true;
    // With nothing left to hash no task is coming back: the digest is made here.
    if (!shared_->running && !shared_->digest) {
        shared_->digest = shared_->hash.hex_digest();
    }
}

// Answering true also asks for a wake-up. The hold begins at 8 MiB waiting and the wake comes at 4
// MiB or less, so the transfer does not stop and start at every block.
bool StreamHash::behind() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->queued < STREAM_HASH_BACKLOG) {
        return false;
    }
    shared_->was_behind = true;
    return true;
}

bool StreamHash::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

std::optional<std::string> StreamHash::digest() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->digest;
}

}  // namespace tw
