/*
 * Turns a link from outside into one accepted spelling or rejects it. The command-line form is
 * checked for its shape first and then goes through the same validation as any other link.
 */
#include "app/deep_link.hpp"

#include <algorithm>

#include "common/unicode_space.hpp"

namespace tw {
namespace {

// Changes A-Z only and ignores the locale, unlike std::tolower.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_link_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == '_';
}

}  // namespace

std::optional<std::string> validate_deep_link(std::string_view text) {
    const std::string_view link = trim_unicode_whitespace(text);
    // The scheme is 11 bytes, so 12 to 200 bytes pass. Refusing the bare scheme also guarantees
    // that rest is not empty when front() is read below.
    if (link.size() <= DEEP_LINK_SCHEME.size() || link.size() > DEEP_LINK_MAX_BYTES) {
        return std::nullopt;
    }
    const std::string_view scheme = link.substr(0, DEEP_LINK_SCHEME.size());
    // Only the link's side is lowered, so the scheme constant itself must stay in lower case.
    if (!std::equal(scheme.begin(), scheme.end(), DEEP_LINK_SCHEME.begin(),
                    [](char a, char b) { return ascii_lower(a) == b; })) {
        return std::nullopt;
    }
    const std::string_view rest = link.substr(DEEP_LINK_SCHEME.size());
    if (!std::all_of(rest.begin(), rest.end(), is_link_char) || rest.front() == '/') {
        return std::nullopt;
    }
    return std::string(DEEP_LINK_SCHEME) + std::string(rest);
}

std::optional<std::string> parse_deep_link_args(const CommandLine& args) {
    if (args.size() != 3 || args[1] != "--deep-link") {
        return std::nullopt;
    }
    if (!args[2].empty() && args[2].front() == '-') {
        return std::nullopt;
    }
    return validate_deep_link(args[2]);
}

}  // namespace tw
