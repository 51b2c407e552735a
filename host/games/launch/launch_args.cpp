/*
 * Checks and splits the text values that come with a launch, without touching the disk or any
 * shared state. Each function depends on its arguments alone, so they can be called in any order.
 */
#include "games/launch/launch_args.hpp"

#include "common/unicode_space.hpp"
#include "common/utf8.hpp"

namespace tw {
namespace {

bool is_control(char32_t cp) {
    // Covers the ASCII control characters, DEL and the range 0x80 to 0x9F. Tab and newline are
    // among them, so parse_extra_args refuses them although they are white space.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

bool valid_ticket_chars(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

Result<std::vector<std::string>> parse_extra_args(std::string_view text) {
    std::size_t characters = 0;
    // Counts decoded characters, not bytes: 500 two-byte letters take 1000 bytes and still fit.
    for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length) {
        ++characters;
    }
    if (characters > MAX_EXTRA_ARGS) {
        return fail("The additional command line arguments are too long (500 characters at most).");
    }
    std::vector<std::string> args;
    std::string current;
    bool started = false;  // a quote starts an argument even when nothing else follows
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = decode_utf8_at(text, i);
        if (is_control(cp)) {
            return fail("The additional command line arguments contain a control character.");
        }
        // Quotes may open and close inside an argument: a"b c"d gives the one argument ab cd.
        if (cp == '"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && is_unicode_whitespace(cp)) {
            if (started) {
                args.push_back(std::move(current));
                // A moved-from string has no promised content, so it is emptied before the next
                // argument is gathered.
                current.clear();
                started = false;
            }
        } else {
            current.append(text.substr(i, n));
            started = true;
        }
        i += n;
    }
    // Tested only after the whole text is read, since a later quote may still close the open one.
    if (quoted) {
        return fail(
            "The additional command line arguments have an opening quote without a closing one.");
    }
    if (started) {
        args.push_back(std::move(current));
    }
    return args;
}

std::string channel_label(std::string_view game, const std::optional<std::string>& channel) {
    if (game.find('.') != std::string_view::npos) {
        return std::string(game);
    }
    return channel.value_or("live");
}

std::optional<std::filesystem::path> parent_dir(const std::optional<std::filesystem::path>& path) {
    // A bare name such as "game" has no parent, and the root "/" is its own parent; both give
    // none, so a caller never gets the path itself back.
    if (!path || !path->has_parent_path() || path->parent_path() == *path) {
        return std::nullopt;
    }
    return path->parent_path();
}

}  // namespace tw
