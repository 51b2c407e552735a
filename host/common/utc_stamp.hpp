#pragma once
// Unix seconds as YYYY-MM-DDTHH:MM:SSZ (UTC, proleptic Gregorian), written into a caller's
// buffer without allocating, so a signal handler can stamp what it writes.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tw {

// Long enough for any 64-bit count of seconds.
inline constexpr std::size_t UTC_STAMP_MAX = 32;

// Writes the stamp (the year zero-filled to at least four digits) and answers its length.
std::size_t write_utc_stamp(std::uint64_t unix_secs, std::span<char, UTC_STAMP_MAX> out);

}  // namespace tw
