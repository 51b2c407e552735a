/*
 * Backs the wait clock with the system's steady clock and real sleeping, through one shared
 * instance made on first use.
 */
#include "platform/wait_clock.hpp"

#include <thread>

namespace tw {
namespace {

class SteadyWaitClock final : public WaitClock {
  public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(duration wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

WaitClock& system_wait_clock() {
    static SteadyWaitClock clock;
    return clock;
}

}  // namespace tw
