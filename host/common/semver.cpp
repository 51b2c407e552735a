/*
 * Parses version texts and orders the results. The parser cuts the build off first, then the
 * pre-release, and reads what remains as exactly three numbers; any fault in any part gives none.
 * Precedence compares the numbers, and only when they are equal looks at the pre-release
 * identifiers, relying on the parser having refused leading zeros in the numeric ones.
 */
#include "common/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tw {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number past 64 bits as an error, so 18446744073709551616 is refused and
    // does not wrap.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at dots: "rc.1" gives "rc" and "1". An empty text, a leading or trailing dot and a double
// dot each produce an empty part and are refused. The numeric rule is on for pre-releases and off
// for builds, so "007" is allowed only in a build.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool numeric_rule) {
    std::vector<std::string> out;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) {
            return std::nullopt;
        }
        if (numeric_rule && all_digits(part) && part.size() > 1 && part.front() == '0') {
            return std::nullopt;
        }
        out.emplace_back(part);
        if (dot == std::string_view::npos) {
            return out;
        }
        text.remove_prefix(dot + 1);
    }
}

// Numbers rank below words, and words compare by byte, so "RC" comes before "rc". Numeric
// identifiers stay strings: "2" ranks below "10" because it is shorter.
std::weak_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Equal-length digit strings without leading zeros compare as their numbers do, and a
        // longer one is the larger number; this also holds past 64 bits.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a <=> b;
    }
    if (a_number != b_number) {
        return a_number ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return a <=> b;
}

}  // namespace

std::optional<SemanticVersion> parse_semver(std::string_view text) {
    SemanticVersion version;
    // The build goes first because it may itself contain "-": in "1.0.0+a-b" the dash would
    // otherwise start a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (!identifiers(build, false)) {
            return std::nullopt;
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
    // single identifier "a-b".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::nullopt;
        }
        version.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = numeric_part(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

std::weak_ordering semver_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0) {
        return c;
    }
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() || b.pre.empty()) {
        if (a.pre.empty() && b.pre.empty()) {
            return std::weak_ordering::equivalent;
        }
        return a.pre.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    const std::size_t common = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list ranks higher: "1.0.0-rc" is below
    // "1.0.0-rc.1".
    return a.pre.size() <=> b.pre.size();
}

}  // namespace tw
