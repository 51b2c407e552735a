#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw {

// What an operation wants to do with a game; it decides which refusals of the guard apply.
enum class GameAction : std::uint8_t {
    Install = 0,
    Launch = 1,
    Move = 2,
    Uninstall = 3,
    Reveal = 4,
    Shortcut = 5,
    QuickCheck = 6,
    Locate = 7,
    Control = 8,
    FolderCheck = 9,
};

// What the guard knows of a game.
struct GameStatus {
    std::optional<std::filesystem::path> install_dir;  // recorded in installs.json
    bool busy = false;                                 // an operation runs under the game id itself
    bool running = false;                              // a started game process has not exited
    // A launch is checking the game's files. Nothing may replace or delete them meanwhile, so
    // for install, move and uninstall the game counts as running already.
    bool starting = false;
};

}  // namespace tw
