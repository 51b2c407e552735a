/*
 * Turns a JSON array into tray games and stops at the first entry that does not fit, so the caller
 * gets either the whole list or an error.
 */
#include "shell/tray_game.hpp"

#include <fmt/format.h>

#include "common/json_read.hpp"

namespace tw {

Result<std::vector<TrayGame>> tray_games_from_value(const Json& value) {
    if (!value.is_array()) {
        return fail(json_read::invalid_type(value, "a sequence"));
    }
    std::vector<TrayGame> games;
    games.reserve(value.size());
    for (const Json& entry : value) {
        if (!entry.is_object()) {
            return fail(json_read::invalid_type(entry, "struct TrayGame"));
        }
        TrayGame game;
        // Both fields go through the same checks by way of a pointer to each. The order decides
        // the message: an entry with neither key reports `id`.
        for (auto [key, target] : {std::pair{"id", &game.id}, std::pair{"name", &game.name}}) {
            const auto it = entry.find(key);
            if (it == entry.end()) {
                return fail(fmt::format("missing field `{}`", key));
            }
            auto text = json_read::string(*it);
            if (!text) {
                return fail(text.error());
            }
            *target = std::move(*text);
        }
        games.push_back(std::move(game));
    }
    return games;
}

}  // namespace tw
