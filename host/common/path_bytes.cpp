/*
 * Compares bytes as unsigned, so those from 0x80 up are not controls.
 */
#include "common/path_bytes.hpp"

#include <algorithm>

namespace tw {

bool has_control_byte(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace tw
