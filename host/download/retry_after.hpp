#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

inline constexpr std::uint64_t MAX_RETRIES = 120;
inline constexpr std::uint64_t DEFAULT_RETRY_AFTER_SECS = 5;
inline constexpr std::uint64_t MAX_RETRY_AFTER_SECS = 60;

// A Retry-After value is looked at only when every byte is a tab or printable ASCII.
bool retry_after_counts(std::string_view value);

// Seconds to wait before the next attempt: a plain (optionally "+"-signed) number of seconds,
// 0 read as 1, capped at 60; anything else (absent, empty, a date, a sign alone, a number too
// large for 64 bits) waits the default 5 seconds.
std::uint64_t retry_after_secs(std::optional<std::string_view> value);

}  // namespace tw
