#pragma once
// The time of work that polls and waits with deadlines (closing other programs). Tests give it a
// clock that jumps over each wait, so an 8 s budget passes in no time.
#include <chrono>

namespace tw {

class WaitClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~WaitClock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(duration wait) = 0;
};

WaitClock& system_wait_clock();

}  // namespace tw
