#include "games/game_id.hpp"

namespace tw {
namespace {

constexpr std::string_view kVersionLinePrefix = "cf1.";

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_lower(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

bool is_version_variant(std::string_view text) {
    if (text.size() < 2 || text.size() > 31 || text[0] != 'v' || !is_ascii_digit(text[1])) {
        return false;
    }
    for (char c : text.substr(2)) {
        if (!is_ascii_digit(c) && !is_ascii_lower(c) && c != '-') {
            return false;
        }
    }
    return true;
}

std::optional<GameId> parse_game_id(std::string_view id) {
    if (id == "cf1") {
        return GameId{std::nullopt, "cf1", {"tarnwick/runtime/pythonw.exe"}};
    }
    // "cf1.beta" is a variant of its own, matched before the version rule (it is no version name
    // anyway, but the order keeps that independent of the version grammar).
    if (id == "cf1.beta") {
        return GameId{"beta", "cf1", {"Cairnfall/GameClientApp.exe"}};
    }
    if (id == "brackenmoor") {
        return GameId{std::nullopt, "brackenmoor", {"Brackenmoor.exe"}};
    }
    if (id.starts_with(kVersionLinePrefix) &&
        is_version_variant(id.substr(kVersionLinePrefix.size()))) {
        return GameId{std::string(id.substr(kVersionLinePrefix.size())),
                      "cf1",
                      {"Cairnfall/Cairnfall.exe", "Cairnfall/_live_/Cairnfall.exe"}};
    }
    return std::nullopt;
}

}  // namespace tw
