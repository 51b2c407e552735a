#pragma once
// Hashing a run hands to the hash pool, and how its result comes back to the run's
// loop. The work never touches the run's memory: once the run has ended it only finds that it
// should stop, and its result is dropped.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/task_runner.hpp"

namespace tw {

// Wakes the run's loop from another thread; disarmed when the run ends.
class LoopWaker {
  public:
    explicit LoopWaker(std::function<void()> wake) : wake_(std::move(wake)) {}
    void wake() {
        std::lock_guard lock(mutex_);
        if (wake_) {
            wake_();
        }
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
    }

  private:
    std::mutex mutex_;
    std::function<void()> wake_;
};

template <class T>
class BlockingTask {
  public:
    struct Shared {
        std::mutex mutex;
        const std::atomic<bool>* pause;
        bool stopped = false;
        std::optional<Result<T>> result;
        std::shared_ptr<LoopWaker> waker;

        bool should_stop() {
            std::lock_guard lock(mutex);
            return stopped || (pause != nullptr && pause->load());
        }
    };

    using Work = std::function<Result<T>(const std::function<bool()>& stop)>;

    BlockingTask(TaskRunner& tasks, const std::atomic<bool>& pause,
                 std::shared_ptr<LoopWaker> waker, Work work)
        : shared_(std::make_shared<Shared>()) {
        shared_->pause = &pause;
        shared_->waker = std::move(waker);
        tasks.spawn_hash([shared = shared_, work = std::move(work)] {
            std::function<bool()> stop = [shared] { return shared->should_stop(); };
            Result<T> result = fail("the hash task ended before it finished");
            try {
                result = work(stop);
            } catch (const std::exception& e) {
                result = fail(std::string("the hash task failed: ") + e.what());
            } catch (...) {
                result = fail("the hash task failed");
            }
            std::shared_ptr<LoopWaker> waker;
            {
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
                waker = shared->waker;
            }
            if (waker) {
                waker->wake();
            }
        });
    }

    ~BlockingTask() { abandon(); }
    BlockingTask(const BlockingTask&) = delete;
    BlockingTask& operator=(const BlockingTask&) = delete;

    // The result once the work has finished.
    std::optional<Result<T>> take() {
        std::lock_guard lock(shared_->mutex);
        auto out = std::move(shared_->result);
        shared_->result.reset();
        return out;
    }

    // The run no longer waits: the work stops at its next look and forgets the run.
    void abandon() {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        shared_->pause = nullptr;
        shared_->waker.reset();
    }

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace tw
