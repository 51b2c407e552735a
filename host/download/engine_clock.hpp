#pragma once
// The time a run reads and waits on. Tests give it a clock that jumps over idle waits, so retry
// and bandwidth rules run in milliseconds.
#include <chrono>

namespace tw {

class EngineClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~EngineClock() = default;
    virtual time_point now() = 0;
    // Called when a run has nothing in flight and only waits for `deadline`. A clock that jumps
    // there returns true; the real clock returns false and the run sleeps.
    virtual bool skip_to(time_point deadline) = 0;
};

EngineClock& system_engine_clock();

}  // namespace tw
