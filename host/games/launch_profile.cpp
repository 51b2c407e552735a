#include "games/launch_profile.hpp"

#include "games/game_id.hpp"

namespace tw {

std::optional<GameProfile> game_profile(std::string_view game) {
    if (game == "ow1") {
        return GameProfile{"tarnwick/runtime/pythonw.exe",
                           {"-B", "app/ow1_launcher.py", "--tarnwick"},
                           "tarnwick",
                           {"tarnwick/app/ow1_launcher.py"},
                           {"Overwatch/_retail_/Overwatch.exe"},
                           {"tarnwick/runtime", "tarnwick/app"},
                           "tarnwick/OW1 Launcher.cmd",
                           true};
    }
    if (game == "ow1.beta") {
        return GameProfile{"tarnwick/runtime/pythonw.exe",
                           {"-B", "app/ow1beta_launcher.py"},
                           "tarnwick",
                           {"tarnwick/app/ow1beta_launcher.py"},
                           {"Overwatch/GameClientApp.exe"},
                           {"tarnwick/runtime", "tarnwick/app"},
                           std::nullopt,
                           true};
    }
    if (game == "brackenmoor") {
        return GameProfile{"Brackenmoor.exe", {}, "", {}, {}, {}, std::nullopt, false};
    }
    return std::nullopt;
}

bool is_ow1_family(std::string_view game) {
    const auto id = parse_game_id(game);
    return id && id->base == "ow1";
}

}  // namespace tw
