/*
 * Answers how a known game is started, from profiles written out in code, and which ids belong to
 * the cf1 family. The two questions match differently: game_profile compares the whole text, while
 * is_cf1_family parses the id and looks at its base. An id can therefore be in the family and
 * still have no profile.
 */
#include "games/launch_profile.hpp"

#include "games/game_id.hpp"

namespace tw {

std::optional<GameProfile> game_profile(std::string_view game) {
    if (game == "cf1") {
        // Values follow the field order of GameProfile, and neighbouring lists share a type, so
        // swapping two still compiles. The script argument is relative to the work folder:
        // "app/cf1_launcher.py" under "tarnwick" is the required file
        // "tarnwick/app/cf1_launcher.py".
        return GameProfile{"tarnwick/runtime/pythonw.exe",
                           {"-B", "app/cf1_launcher.py", "--tarnwick"},
                           "tarnwick",
                           {"tarnwick/app/cf1_launcher.py"},
                           {"Cairnfall/_live_/Cairnfall.exe"},
                           {"tarnwick/runtime", "tarnwick/app"},
                           "tarnwick/CF1 Launcher.cmd",
                           true};
    }
    if (game == "cf1.beta") {
        return GameProfile{"tarnwick/runtime/pythonw.exe",
                           {"-B", "app/cf1beta_launcher.py"},
                           "tarnwick",
                           {"tarnwick/app/cf1beta_launcher.py"},
                           {"Cairnfall/GameClientApp.exe"},
                           {"tarnwick/runtime", "tarnwick/app"},
                           std::nullopt,
                           true};
    }
    if (game == "brackenmoor") {
        return GameProfile{"Brackenmoor.exe", {}, "", {}, {}, {}, std::nullopt, false};
    }
    return std::nullopt;
}

bool is_cf1_family(std::string_view game) {
    // Text that does not parse as a game id is outside the family.
    const auto id = parse_game_id(game);
    return id && id->base == "cf1";
}

}  // namespace tw
