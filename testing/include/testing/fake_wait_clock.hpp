#pragma once
// A WaitClock whose sleeps take no time: each one moves the clock on and then runs the test's
// hook, so processes of a fake table can end at chosen moments.
#include <functional>
#include <mutex>

#include "platform/wait_clock.hpp"

namespace tw::testing {

class FakeWaitClock final : public WaitClock {
  public:
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep_for(duration wait) override {
        {
            std::lock_guard lock(mutex_);
            now_ += wait;
            slept_ += wait;
        }
        if (on_sleep) {
            on_sleep(now());
        }
    }
    // Time since the clock was made.
    duration elapsed() {
        std::lock_guard lock(mutex_);
        return now_ - time_point{};
    }
    std::function<void(time_point)> on_sleep;

  private:
    std::mutex mutex_;
    time_point now_{};
    duration slept_{};
};

}  // namespace tw::testing
