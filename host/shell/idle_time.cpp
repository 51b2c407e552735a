/*
 * Takes the current tick and the last input's tick from a single reading and subtracts them.
 */
#include "shell/idle_time.hpp"

namespace tw {

std::uint32_t idle_ms(IdleSource& source) {
    const auto ticks = source.last_input();
    if (!ticks) {
        return 0;
    }
    return static_cast<std::uint32_t>(ticks->now - ticks->last_input);
}

}  // namespace tw
