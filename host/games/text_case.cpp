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
        return ascii_lower(valid);
    }
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(valid);
    // The root locale: no language-specific rules such as the Turkish dotless i.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

}  // namespace tw
