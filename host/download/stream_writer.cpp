#include "download/stream_writer.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tw {

struct StreamWriter::Shared {
    std::mutex mutex;
    std::condition_variable put_down;  // the block in hand has been written
    std::deque<std::vector<char>> queue;
    std::size_t queued = 0;
    bool running = false;  // a drain task is queued or running
    bool in_hand = false;  // ... and is writing or hashing a block now
    bool finishing = false;
    bool stopped = false;
    bool was_behind = false;
    TaskRunner* tasks = nullptr;
    std::shared_ptr<FileHandle> file;
    std::uint64_t at = 0;  // where the next block goes
    std::atomic<std::uint64_t> written{0};
    std::optional<std::error_code> failure;
    std::optional<Sha256> hash;  // touched only by the task holding a block, or with none running
    std::optional<std::string> digest;
    std::shared_ptr<LoopWaker> waker;
    std::shared_ptr<std::mutex> file_lock;

    // Lock held: no task writes from now on, and none is in the middle of a block.
    void stop(std::unique_lock<std::mutex>& lock) {
        stopped = true;
        put_down.wait(lock, [this] { return !in_hand; });
    }
    // Lock held, nothing left to write: the stream is complete.
    void settle() { digest = hash ? hash->hex_digest() : std::string(); }
};

namespace {

// Emptied blocks of every file's stream, kept for the next: a fresh MiB for each of a build's
// thousands of small files would cost the system more in first touches than the work itself.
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
        block.clear();
        block.reserve(STREAM_BLOCK);
        return block;
    }
    void give(std::vector<char> block) {
        std::lock_guard lock(mutex_);
        if (free_.size() < KEPT && block.capacity() >= STREAM_BLOCK) {
            free_.push_back(std::move(block));
        }
    }

  private:
    // Enough for the backlogs of a run's parallel files; the rest go back to the system.
    static constexpr std::size_t KEPT = 32;
    std::mutex mutex_;
    std::vector<std::vector<char>> free_;
};

BlockPool& blocks() {
    static BlockPool pool;
    return pool;
}

// A block goes to the file in pieces of this size, each hashed just before it is written: the
// block has often left the cache by the time the pool takes it up (the receiving loop filled it
// on another core, megabytes ago), and the hash, reading it in order, brings it back at its own
// pace, so the write's copy then reads it from the cache. Written first, the copy waited on memory
// for every line and the hash found the piece warm: on the benchmark's build that order took 10 %
// longer with SHA instructions (up to 10 % without) and 0.3 to 0.6 s more of the kernel's time.
// A piece hashed and not written ends the stream with a failure, whose hash is never used.
// Page-cache writes of a whole MiB cost the kernel three to four times
// the CPU time of the same bytes written 16 KiB at a time (measured on the benchmark's build, on
// a busy machine: a large write is given large pages, which are dearer to come by), and that
// cost, not the hash, was what set the pace of a download with SHA instructions.
constexpr std::size_t WRITE_STEP = 16 * 1024;

struct BlockWrite {
    std::size_t written = 0;  // from the block's start, every byte of it in the file
    std::optional<std::error_code> failure;
};

BlockWrite write_block(FileHandle& file, std::uint64_t at, std::span<const char> block,
                       Sha256* hash) {
    BlockWrite out;
    while (out.written < block.size()) {
        const auto step =
            block.subspan(out.written, std::min(WRITE_STEP, block.size() - out.written));
        if (hash != nullptr) {
            hash->update(step);
        }
        if (auto written = file.write_all_at(at + out.written, step); !written) {
            out.failure = written.error();
            return out;
        }
        out.written += step.size();
    }
    return out;
}

void wake(const std::shared_ptr<LoopWaker>& waker) {
    if (waker) {
        waker->wake();
    }
}

}  // namespace

std::vector<char> take_spare_block() {
    return blocks().take();
}

void give_spare_block(std::vector<char> block) {
    blocks().give(std::move(block));
}

StreamWriter::StreamWriter(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker,
                           std::shared_ptr<FileHandle> file, std::uint64_t offset,
                           std::optional<Sha256> hash, std::shared_ptr<std::mutex> file_lock)
    : tasks_(tasks), shared_(std::make_shared<Shared>()) {
    shared_->file_lock = std::move(file_lock);
    shared_->tasks = &tasks;
    shared_->file = std::move(file);
    shared_->at = offset;
    shared_->hash = std::move(hash);
    shared_->waker = std::move(waker);
    filling_ = blocks().take();
}

StreamWriter::~StreamWriter() {
    blocks().give(std::move(filling_));
    std::unique_lock lock(shared_->mutex);
    shared_->stop(lock);
    for (auto& block : shared_->queue) {
        blocks().give(std::move(block));
    }
    shared_->queue.clear();
    shared_->file.reset();
    shared_->waker.reset();
}

void StreamWriter::add(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const std::size_t room = STREAM_BLOCK - filling_.size();
        const std::size_t n = std::min(room, bytes.size());
        filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<long>(n));
        bytes = bytes.subspan(n);
        if (filling_.size() == STREAM_BLOCK) {
            hand_over();
        }
    }
}

void StreamWriter::hand_over() {
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queued += filling_.size();
        shared_->queue.push_back(std::move(filling_));
        start = !shared_->running && !shared_->stopped;
        shared_->running = shared_->running || start;
    }
    filling_ = blocks().take();
    if (start) {
        tasks_.spawn_hash([shared = shared_] { drain(shared); });
    }
}

void StreamWriter::drain(const std::shared_ptr<Shared>& shared) {
    for (bool wrote_one = false;; wrote_one = true) {
        std::vector<char> block;
        std::shared_ptr<FileHandle> file;
        std::uint64_t at = 0;
        {
            std::unique_lock lock(shared->mutex);
            if (shared->stopped || shared->failure) {
                shared->running = false;
                return;
            }
            if (shared->queue.empty()) {
                shared->running = false;
                if (shared->finishing) {
                    shared->settle();
                    wake(shared->waker);
                }
                return;
            }
            if (wrote_one) {
                // One block per turn: a file arriving as fast as it is written would otherwise
                // keep a thread of the pool for all of its length, and the other files' writes
                // would wait behind it while their transfers are held. Still running, so no
                // other task is started for it meanwhile.
                lock.unlock();
                shared->tasks->spawn_hash([shared] { drain(shared); });
                return;
            }
            block = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->in_hand = true;
            file = shared->file;
            at = shared->at;
        }
        Sha256* hash = shared->hash ? &*shared->hash : nullptr;
        std::unique_lock<std::mutex> turn;
        if (shared->file_lock) {
            turn = std::unique_lock(*shared->file_lock);
        }
        const BlockWrite outcome = write_block(*file, at, block, hash);
        turn = {};
        file.reset();  // a stopped stream's file is closed by its owner, not later by the pool
        const std::size_t n = block.size();
        blocks().give(std::move(block));
        std::lock_guard lock(shared->mutex);
        shared->in_hand = false;
        shared->put_down.notify_all();
        shared->queued -= n;
        shared->at += outcome.written;
        shared->written += outcome.written;
        if (outcome.failure) {
            shared->failure = outcome.failure;
            wake(shared->waker);
            continue;
        }
        // The transfer waits for this: let it go on once half the backlog is written.
        if (shared->was_behind && shared->queued <= STREAM_BACKLOG / 2) {
            shared->was_behind = false;
            wake(shared->waker);
        }
    }
}

void StreamWriter::finish() {
    if (!filling_.empty()) {
        hand_over();
    }
    std::lock_guard lock(shared_->mutex);
    shared_->finishing = true;
    // With nothing left to write no task is coming back: the stream is complete here.
    if (!shared_->running && !shared_->failure && !shared_->digest) {
        shared_->settle();
    }
}

IoResult<void> StreamWriter::write_rest() {
    std::unique_lock lock(shared_->mutex);
    shared_->stop(lock);
    if (!filling_.empty()) {
        shared_->queue.push_back(std::move(filling_));
    }
    filling_ = {};
    IoResult<void> result;
    if (shared_->failure) {
        result = std::unexpected(*shared_->failure);
    }
    while (!shared_->queue.empty()) {
        auto block = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        shared_->queued -= block.size();
        if (result) {
            const BlockWrite outcome = write_block(*shared_->file, shared_->at, block, nullptr);
            shared_->at += outcome.written;
            shared_->written += outcome.written;
            if (outcome.failure) {
                shared_->failure = outcome.failure;
                result = std::unexpected(*outcome.failure);
            }
        }
        blocks().give(std::move(block));
    }
    return result;
}

bool StreamWriter::behind() const {
    std::lock_guard lock(shared_->mutex);
    // After a failure the transfer goes on only to learn of it.
    if (shared_->queued < STREAM_BACKLOG || shared_->failure) {
        return false;
    }
    shared_->was_behind = true;
    return true;
}

bool StreamWriter::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

std::uint64_t StreamWriter::written() const {
    return shared_->written.load();
}

std::optional<std::error_code> StreamWriter::failure() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

std::optional<std::string> StreamWriter::digest() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->digest;
}

}  // namespace tw
