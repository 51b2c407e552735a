/*
 * Shifts the system clock's nanoseconds since 1970 into 100 ns ticks since 1601; the seconds are
 * derived from that same reading.
 */
#include "common/clock.hpp"

#include <chrono>

namespace tw {

std::uint64_t precise_filetime_now() {
    using namespace std::chrono;
    const auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    const auto ticks = since_1970.count() / 100;
    // A time before 1601 gives 0, as the unsigned result would otherwise wrap.
    if (ticks < 0 && static_cast<std::uint64_t>(-ticks) > FILETIME_UNIX_EPOCH) {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(FILETIME_UNIX_EPOCH) + ticks);
}

std::uint64_t now_unix_secs() {
    return unix_secs_from_filetime(precise_filetime_now());
}

}  // namespace tw
