#pragma once
// The game ids the launcher knows and what each one means.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct GameId {
    std::optional<std::string> variant;
    std::string base;                   // "cf1" or "brackenmoor"
    std::vector<std::string> programs;  // relative paths whose presence identifies an install

    bool operator==(const GameId&) const = default;
};

// None for every id the launcher does not know; ids are compared byte for byte.
std::optional<GameId> parse_game_id(std::string_view id);

// A version line name: "v", an ASCII digit, then digits, lower-case ASCII letters or "-"; 2 to 31
// characters in all.
bool is_version_variant(std::string_view text);

}  // namespace tw
