#pragma once
// The command line, working folder and environment a game is started with. A Windows program
// (one that starts with "MZ") is started through a compatibility runner: the program that
// TW_WINE names, else "wine" on PATH, with the same arguments, folder and variables, and a
// prefix of its own per game in the launcher's data folder unless WINEPREFIX is set.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/launch/launch_args.hpp"
#include "games/launch_profile.hpp"
#include "platform/desktop_dirs.hpp"
#include "platform/process_starter.hpp"

namespace tw {

inline constexpr std::string_view kNoRunner =
    "This game is a Windows program, and Wine is needed to start it on Linux. Install Wine (or "
    "name its program in TW_WINE) and press Play again.";

struct RunnerSettings {
    EnvLookup env;  // the launcher's own environment: TW_WINE, PATH, WINEPREFIX
    std::optional<std::filesystem::path> local_data;  // where the games' prefixes are made
};

struct GameCommand {
    ProcessSpec spec;
    // Set when the game runs through the runner: the prefix it runs in.
    std::optional<std::filesystem::path> wine_prefix;
};

struct CommandParts {
    const GameProfile& profile;
    const GameLaunchArgs& args;
    const std::filesystem::path& install;
    const std::filesystem::path& program;  // the verified program's full path
    const std::vector<std::string>& extra;
    bool windows_program = false;
};

// Everything but the launch pass's variables, which the launch adds last.
Result<GameCommand> game_command(const CommandParts& parts, const RunnerSettings& runner);

// TW_WINE (a path, or a name looked up on PATH), else "wine" on PATH.
std::optional<std::filesystem::path> find_runner(const EnvLookup& env);

}  // namespace tw
