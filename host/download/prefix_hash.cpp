#include "download/prefix_hash.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "download/file_messages.hpp"
#include "download/sha256.hpp"
#include "download/sha256_file.hpp"

namespace tw {

struct PrefixHash::Shared {
    std::mutex mutex;
    std::condition_variable put_down;  // the block in hand has been hashed
    bool running = false;              // a drain task is queued or running
    bool in_hand = false;              // ... and is reading or hashing a block now
    bool stopped = false;
    bool finishing = false;
    bool at_end = false;  // the file ended before `present`: nothing more can be read
    std::uint64_t present = 0;
    std::uint64_t hashed = 0;
    const std::atomic<bool>* pause;
    TaskRunner* tasks;
    std::shared_ptr<FileHandle> part;
    std::filesystem::path shown;
    Sha256 hash;  // touched only by the task holding a block, or with none running
    std::optional<Result<std::string>> result;
    std::shared_ptr<LoopWaker> waker;

    // Lock held, nothing in hand: the outcome once every byte there is has been hashed.
    void settle_if_done() {
        if (finishing && !result && (at_end || hashed >= present)) {
            result = hash.hex_digest();
            if (waker) {
                waker->wake();
            }
        }
    }
    void end_with(std::string text) {
        result = fail(std::move(text));
        if (waker) {
            waker->wake();
        }
    }
};

PrefixHash::PrefixHash(TaskRunner& tasks, std::shared_ptr<LoopWaker> waker,
                       const std::atomic<bool>& pause, std::shared_ptr<FileHandle> part,
                       std::filesystem::path shown)
    : tasks_(tasks), shared_(std::make_shared<Shared>()) {
    shared_->pause = &pause;
    shared_->tasks = &tasks;
    shared_->part = std::move(part);
    shared_->shown = std::move(shown);
    shared_->waker = std::move(waker);
    shared_->part->advise_sequential();
}

PrefixHash::~PrefixHash() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopped = true;
    shared_->put_down.wait(lock, [this] { return !shared_->in_hand; });
    shared_->waker.reset();
    shared_->part.reset();
}

void PrefixHash::reach(std::uint64_t present) {
    std::unique_lock lock(shared_->mutex);
    if (present <= shared_->present) {
        return;
    }
    shared_->present = present;
    kick(lock);
}

void PrefixHash::finish(std::uint64_t size) {
    std::unique_lock lock(shared_->mutex);
    shared_->present = std::max(shared_->present, size);
    shared_->finishing = true;
    if (!shared_->running) {
        shared_->settle_if_done();
    }
    kick(lock);
}

void PrefixHash::kick(std::unique_lock<std::mutex>&) {
    Shared& s = *shared_;
    if (s.running || s.stopped || s.result || s.at_end || s.hashed >= s.present) {
        return;
    }
    s.running = true;
    tasks_.spawn_hash([shared = shared_] { drain(shared); });
}

void PrefixHash::drain(const std::shared_ptr<Shared>& shared) {
    const std::span<char> buffer = hash_read_buffer();
    std::unique_lock lock(shared->mutex);
    for (std::uint64_t turn = 0;;) {
        if (shared->stopped || shared->result) {
            break;
        }
        if (shared->pause->load()) {
            if (shared->finishing) {
                shared->end_with("paused");
            }
            break;
        }
        if (shared->at_end || shared->hashed >= shared->present) {
            shared->settle_if_done();
            break;
        }
        if (turn >= PREFIX_HASH_TURN) {
            // A bounded turn: a file far ahead of its hash would otherwise keep a thread of the
            // pool until the hash caught up, and the writes of the files still arriving would
            // wait behind it while their transfers are held. Still running, so no other task is
            // started for it meanwhile.
            lock.unlock();
            shared->tasks->spawn_hash([shared] { drain(shared); });
            return;
        }
        const std::uint64_t want =
            std::min<std::uint64_t>(buffer.size(), shared->present - shared->hashed);
        shared->in_hand = true;
        lock.unlock();
        auto n = shared->part->read(buffer.first(static_cast<std::size_t>(want)));
        if (n && *n > 0) {
            shared->hash.update(buffer.first(*n));
        }
        lock.lock();
        shared->in_hand = false;
        shared->put_down.notify_all();
        if (!n) {
            shared->end_with(could_not("read", shared->shown, n.error()));
            break;
        }
        shared->hashed += *n;
        turn += *n;
        // A file cut short by someone else: its digest is of what is left, and fails the check.
        shared->at_end = shared->at_end || *n == 0;
    }
    shared->running = false;
}

std::optional<Result<std::string>> PrefixHash::result() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

bool PrefixHash::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

const FileHandle& PrefixHash::file() const {
    return *shared_->part;
}

std::uint64_t present_prefix(const std::vector<std::uint64_t>& done,
                             const std::vector<ByteRange>& ranges) {
    for (std::size_t i = 0; i < ranges.size() && i < done.size(); ++i) {
        const auto [start, end] = ranges[i];
        if (done[i] < end - start) {
            return start + done[i];
        }
    }
    return ranges.empty() ? 0 : ranges.back().second;
}

}  // namespace tw
