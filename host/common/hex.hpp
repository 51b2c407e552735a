#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace tw {

// Every byte as two lower-case hexadecimal digits, in order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace tw
