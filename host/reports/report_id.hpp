#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::reports {

// A random (version 4, variant 10) UUID in lower case. When the secure random source fails, the
// precise clock's nanoseconds since 1970 stand in, so an id is always made.
std::string uuid_v4();

// The UUID text of 16 bytes after setting the version and variant bits.
std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes);

// 36 bytes, "-" at 8, 13, 18 and 23, hexadecimal digits of either case elsewhere.
bool is_report_id(std::string_view text);

}  // namespace tw::reports
