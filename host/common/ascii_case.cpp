/*
 * Folds only the letters A to Z, whatever the locale, so other bytes, including those of UTF-8
 * characters, stay unchanged.
 */
#include "common/ascii_case.hpp"

namespace tw {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace tw
