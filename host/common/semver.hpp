#pragma once
// Semantic versions ("MAJOR.MINOR.PATCH", an optional "-pre.release" and "+build") and their
// precedence, as the self-update compares a server's version with the running one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // the dot-separated identifiers after "-"; empty for a release
    std::string build;             // after "+"; never part of the precedence
};

// The strict form: no leading "v", no leading zeros in numeric parts, no empty identifiers, only
// [0-9A-Za-z-] in identifiers, numbers that fit 64 bits. Anything else is not a version.
std::optional<SemanticVersion> parse_semver(std::string_view text);

// Precedence: the numbers, then a pre-release below its release, then the pre-release
// identifiers in order (numbers below words). Versions that differ only in build are equivalent.
std::weak_ordering semver_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tw
