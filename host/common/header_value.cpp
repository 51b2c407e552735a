/*
 * Checks header texts byte by byte; the name check builds on the value check.
 */
#include "common/header_value.hpp"

#include <algorithm>

namespace tw {

bool is_header_value(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the 0x20 test
        // without this cast.
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b != 0x7f);
    });
}

bool is_header_name(std::string_view name) {
    return !name.empty() && is_header_value(name) &&
           name.find_first_of(": \t") == std::string_view::npos;
}

}  // namespace tw
