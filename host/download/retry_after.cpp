/*
 * Decides how long to wait before a retry from the text of a Retry-After value. One function tells
 * whether the bytes are acceptable at all, the other turns the text into seconds; neither calls
 * the other, so a caller wanting both checks must make both calls.
 */
#include "download/retry_after.hpp"

#include <algorithm>
#include <charconv>

namespace tw {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool retry_after_counts(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // The cast gives bytes from 0x80 up the same value whether char is signed or not, so they
        // are refused on every platform.
        auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b <= 0x7e);
    });
}

std::uint64_t retry_after_secs(std::optional<std::string_view> value) {
    if (!value) {
        return DEFAULT_RETRY_AFTER_SECS;
    }
    std::string_view text = trim(*value);
    if (text.empty() || text == "+" || text == "-") {
        return DEFAULT_RETRY_AFTER_SECS;
    }
    // Only one sign is dropped: " +7 " gives 7, while "++5" and "-3" fail the digit check below
    // and give 5.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return DEFAULT_RETRY_AFTER_SECS;
    }
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Twenty nines overflow 64 bits and give the default 5, not the cap of 60.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return DEFAULT_RETRY_AFTER_SECS;
    }
    // "0" gives 1, "30" gives 30 and "90" gives 60.
    return n == 0 ? 1 : std::min(n, MAX_RETRY_AFTER_SECS);
}

}  // namespace tw
