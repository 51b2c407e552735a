#include "games/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/utf8.hpp"

namespace tw {

std::string unicode_lower(std::string_view text) {
    const std::string valid = to_valid_utf8(text);
    bool ascii = true;
    for (unsigned char c : valid) {
        ascii = ascii && c < 0x80;
    }
    if (ascii) {
        // File-list paths are almost always ASCII: skip the conversion to UTF-16.
        std::string out = valid;
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(valid);
    // The root locale: no language-specific rules such as the Turkish dotless i.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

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
