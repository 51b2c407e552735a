#pragma once
#include <cstdint>

#include "platform/idle_source.hpp"

namespace tw {

// Milliseconds since the last input, with 32-bit wrapping arithmetic so a clock that passed 2^32
// since then still gives the right distance; 0 when the system cannot tell.
std::uint32_t idle_ms(IdleSource& source);

}  // namespace tw
