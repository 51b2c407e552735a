/*
 * Walks UTF-8 text one decoded character at a time to split or trim it at white space. An invalid
 * byte decodes to U+FFFD, which is not white space, so broken text stays inside words. Results are
 * views into the caller's text, which must outlive them.
 */
#include "common/unicode_space.hpp"

#include "common/utf8.hpp"

namespace tw {

bool is_unicode_whitespace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = decode_utf8_at(text, i);
        if (is_unicode_whitespace(cp)) {
            if (start != std::string_view::npos) {
                words.push_back(text.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += n;
    }
    if (start != std::string_view::npos) {
        words.push_back(text.substr(start));
    }
    return words;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = decode_utf8_at(text, i);
        if (!is_unicode_whitespace(cp)) {
            if (!seen) {
                begin = i;
                seen = true;
            }
            // Moving past each non-space character keeps inner spaces: " x y " ends with begin 1
            // and end 4.
            end = i + n;
        }
        i += n;
    }
    return seen ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace tw
