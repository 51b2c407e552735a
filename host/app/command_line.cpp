/*
 * Answers questions about the start of the process by scanning the raw argument list. The play
 * request runs the link check first, so one list never gives both a link and a game.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <cctype>

#include "common/unicode_space.hpp"

namespace tw {

bool has_deep_link_arg(const CommandLine& args) {
    if (args.size() < 2) {
        return false;
    }
    constexpr std::string_view prefix = "tarnwick:";
    // The size check above keeps begin() + 1 inside the list.
    return std::any_of(args.begin() + 1, args.end(), [&](const std::string& arg) {
        if (arg == "--deep-link") {
            return true;
        }
        std::string_view rest = arg;
        const std::string_view trimmed = trim_unicode_whitespace(rest);
        // The trimmed view points into the argument, so the pointer difference is the number of
        // leading white-space bytes: two spaces before the prefix give 2. Text that is all white
        // space is dropped whole.
        rest.remove_prefix(
            trimmed.empty() ? rest.size() : static_cast<std::size_t>(trimmed.data() - rest.data()));
        if (rest.size() < prefix.size()) {
            return false;
        }
        return std::equal(prefix.begin(), prefix.end(), rest.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    });
}

bool has_switch(const CommandLine& args, std::string_view name) {
    return std::ranges::any_of(args, [&](const std::string& arg) { return arg == name; });
}

std::optional<std::string> parse_play_request(const CommandLine& args) {
    if (args.empty() || has_deep_link_arg(args)) {
        return std::nullopt;
    }
    const auto play = std::ranges::find(args, "--play");
    if (play == args.end() || play + 1 == args.end()) {
        return std::nullopt;
    }
    const std::string& game = *(play + 1);
    if (game == "cf1" || game == "brackenmoor") {
        return game;
    }
    return std::nullopt;
}

}  // namespace tw
