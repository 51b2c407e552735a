#pragma once
// Process-wide state of the crash reports, beside the three managed state objects.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tw::reports {

// Set-once values: the first setting stays; later settings are ignored. A reader sees either
// nothing or the complete value.
template <class T>
class SetOnce {
  public:
    void set(T value) {
        bool expected = false;
        if (!set_.compare_exchange_strong(expected, true)) {
            return;
        }
        value_ = std::move(value);
        ready_.store(true, std::memory_order_release);
    }
    std::optional<T> get() const {
        if (!ready_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return value_;
    }

  private:
    std::atomic<bool> set_{false};
    std::atomic<bool> ready_{false};
    T value_{};
};

using SetOncePath = SetOnce<std::filesystem::path>;

inline SetOncePath REPORTS_DIR;
inline SetOncePath REPORTS_OFF_PATH;

// Off until the set-up finds no "reports-off" marker.
inline std::atomic<bool> REPORTS_ENABLED{false};

// Unix seconds at which the most recent launch passed its starting mark; 0 before any launch.
inline std::atomic<std::uint64_t> LAST_GAME_LAUNCH{0};

// The one-line machine description that reports carry; unset until the system-information
// thread has finished.
inline SetOnce<std::string> SYSTEM_SUMMARY;

// The signed-in player's tag for reports created from now on.
class PlayerTagCell {
  public:
    void replace(std::optional<std::string> tag);
    std::optional<std::string> copy() const;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> tag_;
};

// Serialises every file step in the reports folder. It knows whether the calling thread holds
// it, so a fault raised while it is held can give up on its report instead of waiting forever.
class QueueLock {
  public:
    void lock();
    bool try_lock_for(std::chrono::milliseconds wait);
    void unlock();
    bool held_by_this_thread() const;

  private:
    std::timed_mutex mutex_;
};

// The uploader's wake-up: one pending wake is kept for its next wait; several count as one.
class WakeSignal {
  public:
    void notify();
    // Hands the next wake to `woken`, at once when one is already pending; the waiter holds no
    // thread. `woken` answers false when its wait has already ended another way (its time ran
    // out): the wake then stays pending for the next wait. A later call replaces the waiter.
    void when_woken(std::function<bool()> woken);
    // True when a wake ended the wait (or was already pending), false after the full wait.
    bool wait_for(std::chrono::milliseconds wait);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
    std::function<bool()> waiter_;
};

// Never destroyed: threads may still wait on them while the process ends.
inline PlayerTagCell& REPORT_PLAYER_TAG = *new PlayerTagCell();
inline QueueLock& REPORT_QUEUE_LOCK = *new QueueLock();
inline WakeSignal& REPORT_UPLOAD_WAKE = *new WakeSignal();

}  // namespace tw::reports
