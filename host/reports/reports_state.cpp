/*
 * Implements the small locked objects through which threads share report state. PlayerTagCell
 * hands out copies made under its mutex, and QueueLock pairs a timed mutex with a per-thread flag.
 * WakeSignal passes a wake to a stored callback or keeps it in a pending flag that wait_for
 * consumes.
 */
#include "reports/reports_state.hpp"

#include <utility>

namespace tw::reports {
namespace {
// There is one queue lock per process, so one flag per thread is enough.
thread_local bool holds_queue_lock = false;
}  // namespace

void PlayerTagCell::replace(std::optional<std::string> tag) {
    std::lock_guard lock(mutex_);
    tag_ = std::move(tag);
}

std::optional<std::string> PlayerTagCell::copy() const {
    std::lock_guard lock(mutex_);
    return tag_;
}

void QueueLock::lock() {
    mutex_.lock();
    holds_queue_lock = true;
}

bool QueueLock::try_lock_for(std::chrono::milliseconds wait) {
    if (!mutex_.try_lock_for(wait)) {
        return false;
    }
    holds_queue_lock = true;
    return true;
}

void QueueLock::unlock() {
    holds_queue_lock = false;
    mutex_.unlock();
}

bool QueueLock::held_by_this_thread() const {
    return holds_queue_lock;
}

void WakeSignal::notify() {
    {
        std::lock_guard lock(mutex_);
        // Runs with mutex_ held, so a waiter that called back into this signal would deadlock;
        // clearing waiter_ first makes it one-shot.
        if (auto waiter = std::exchange(waiter_, nullptr); waiter && waiter()) {
            return;
        }
        pending_ = true;
    }
    cv_.notify_one();
}

void WakeSignal::when_woken(std::function<bool()> woken) {
    std::lock_guard lock(mutex_);
    if (pending_) {
        pending_ = false;
        if (!woken()) {
            pending_ = true;
        }
        return;
    }
    waiter_ = std::move(woken);
}

bool WakeSignal::wait_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const bool woken = cv_.wait_for(lock, wait, [&] { return pending_; });
    // Cleared under the same lock, so a notify that comes later is kept for the next wait.
    pending_ = false;
    return woken;
}

}  // namespace tw::reports
