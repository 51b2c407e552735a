/*
 * Cuts UTF-8 text by bytes or by code points. Apart from the line and trim helpers, everything
 * rests on one test, whether a byte continues a character: counting skips such bytes, and the two
 * boundary searches step over them, backward for head_cut and forward for keep_tail. Moving inward
 * like that keeps both results within n bytes.
 */
#include "reports/text_cut.hpp"

#include "common/unicode_space.hpp"

namespace tw::reports {
namespace {
// For "é" (C3 A9), 0xA9 & 0xC0 is 0x80, a match; 0xC3 gives 0xC0, a lead byte.
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += is_continuation(c) ? 0 : 1;
    }
    return count;
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation(text[i])) {
            // Returning only when the next character starts keeps the last one whole: "éa" with n
            // = 1 is cut at byte 2.
            if (seen == n) {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

std::size_t boundary_at_or_after(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_continuation(text[pos])) {
        ++pos;
    }
    return pos < text.size() ? pos : text.size();
}

std::size_t boundary_at_or_before(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return text.size();
    }
    while (pos > 0 && is_continuation(text[pos])) {
        --pos;
    }
    return pos;
}

std::string head_cut(std::string_view text, std::size_t n) {
    if (text.size() <= n) {
        return std::string(text);
    }
    return std::string(text.substr(0, boundary_at_or_before(text, n)));
}

std::string keep_tail(std::string_view text, std::size_t n) {
    if (text.size() <= n) {
        return std::string(text);
    }
    // The size exceeds n here, so the subtraction cannot wrap.
    return std::string(text.substr(boundary_at_or_after(text, text.size() - n)));
}

std::string_view first_line(std::string_view text) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
        return text;
    }
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string trimmed(std::string_view text) {
    return std::string(trim_unicode_whitespace(text));
}

}  // namespace tw::reports
