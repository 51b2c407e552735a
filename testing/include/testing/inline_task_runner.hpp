#pragma once
// A task runner for tests: work is queued and runs when the test says so, on the test's thread.
#include <deque>
#include <functional>

#include "platform/task_runner.hpp"

namespace tw::testing {

class InlineTaskRunner final : public TaskRunner {
public:
    void spawn(std::function<void()> task) override { queue_.push_back(std::move(task)); }
    void spawn_blocking(std::function<void()> work) override { queue_.push_back(std::move(work)); }

    void run_all() {
        while (!queue_.empty()) {
            auto next = std::move(queue_.front());
            queue_.pop_front();
            next();
        }
    }
    std::size_t pending() const { return queue_.size(); }

private:
    std::deque<std::function<void()>> queue_;
};

}  // namespace tw::testing
