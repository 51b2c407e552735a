/*
 * Supplies a run's default time source, the steady clock, which skips no wait, so the run really
 * sleeps.
 */
#include "download/engine_clock.hpp"

namespace tw {

namespace {

class SystemClock final : public EngineClock {
  public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool skip_to(time_point) override { return false; }
};

}  // namespace

EngineClock& system_engine_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace tw
