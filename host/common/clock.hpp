#pragma once
#include <cstdint>

namespace tw {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01: reports and records store file times.
inline constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;

// Whole Unix seconds of a file time; a file time before 1970 gives 0.
constexpr std::uint64_t unix_secs_from_filetime(std::uint64_t filetime) {
    return filetime < FILETIME_UNIX_EPOCH ? 0 : (filetime - FILETIME_UNIX_EPOCH) / 10'000'000ULL;
}

// The system's precise wall clock as 100 ns ticks since 1601-01-01 UTC.
std::uint64_t precise_filetime_now();

// The current time in whole seconds since 1970-01-01 00:00:00 UTC; never fails.
std::uint64_t now_unix_secs();

}  // namespace tw
