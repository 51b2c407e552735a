#pragma once
// A task runner for tests: work is queued and runs when the test says so, on the test's thread.
// Timers wait on a clock of the test's own, moved on by advance().
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/task_runner.hpp"

namespace tw::testing {

class InlineTaskRunner final : public TaskRunner {
  public:
    void spawn(std::function<void()> task) override { queue_.push_back(std::move(task)); }
    void spawn_blocking(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    Status spawn_long(std::string name, std::function<void()> run) override {
        long_runs_.push_back(std::move(name));
        queue_.push_back(std::move(run));
        return {};
    }
    void spawn_hash(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        timers_.emplace(now_ + delay, std::move(task));
    }

    // The work queued first, alone: false when none is queued.
    bool run_one() {
        if (queue_.empty()) {
            return false;
        }
        auto next = std::move(queue_.front());
        queue_.pop_front();
        next();
        return true;
    }
    void run_all() {
        while (!queue_.empty()) {
            auto next = std::move(queue_.front());
            queue_.pop_front();
            next();
        }
    }
    // Moves the clock on, running every timer that falls due (in order) and the work it queues.
    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        run_all();
        while (!timers_.empty() && timers_.begin()->first <= until) {
            auto due = timers_.begin();
            now_ = due->first;
            auto task = std::move(due->second);
            timers_.erase(due);
            task();
            run_all();
        }
        now_ = until;
    }
    std::size_t pending() const { return queue_.size(); }
    std::size_t pending_timers() const { return timers_.size(); }
    const std::deque<std::string>& long_runs() const { return long_runs_; }

  private:
    std::deque<std::function<void()>> queue_;
    std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;
    std::chrono::milliseconds now_{0};
    std::deque<std::string> long_runs_;
};

}  // namespace tw::testing
