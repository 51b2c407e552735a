#pragma once
// The fixed launch profile of every game the launcher can start.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct GameProfile {
    std::string program;  // relative to the install folder, "/"-separated
    std::vector<std::string> args;
    std::string work_dir;  // relative; empty: the install folder itself
    std::vector<std::string> required;
    std::vector<std::string> markers;
    std::vector<std::string> checked_folders;
    std::optional<std::string> launcher_script;
    bool hide_console = false;

    bool operator==(const GameProfile&) const = default;
};

// The profile of "cf1", "cf1.beta" and "brackenmoor" (compared exactly); none otherwise, the
// version-line ids included.
std::optional<GameProfile> game_profile(std::string_view game);

// "cf1", "cf1.beta" and every "cf1." version id.
bool is_cf1_family(std::string_view game);

}  // namespace tw
