#pragma once
// The link grammar of "tarnwick://" links and the one command-line form that hands a link over.
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.hpp"

namespace tw {

inline constexpr std::string_view DEEP_LINK_SCHEME = "tarnwick://";
inline constexpr std::size_t DEEP_LINK_MAX_BYTES = 200;

// The link in its accepted form (scheme in lower case, the rest unchanged), or nothing. Trims
// Unicode white space first; the rest may hold only A-Z a-z 0-9 - . / _ and may not begin with "/".
std::optional<std::string> validate_deep_link(std::string_view text);

// Exactly program, "--deep-link", link: the form the link scheme writes. Anything else hands over
// no link, even when a link is present somewhere (see has_deep_link_arg).
std::optional<std::string> parse_deep_link_args(const CommandLine& args);

}  // namespace tw
