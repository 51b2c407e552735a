#pragma once
// Rules that read the process's command line (program path first). No option parser: each rule
// scans the list itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

using CommandLine = std::vector<std::string>;

// True when any item after the program is "--deep-link" or, after leading white space, begins
// with "tarnwick:" in any letter case. Broader than the hand-over of a link on purpose: for the
// window decisions a link-looking argument anywhere counts as a link being present.
bool has_deep_link_arg(const CommandLine& args);

// True when any item, the program path included, equals the switch exactly.
bool has_switch(const CommandLine& args, std::string_view name);

// The game a "--play" asks for: the item right after the first "--play" when it is exactly "cf1"
// or "brackenmoor". A link present anywhere wins, so then there is no play request.
std::optional<std::string> parse_play_request(const CommandLine& args);

}  // namespace tw
