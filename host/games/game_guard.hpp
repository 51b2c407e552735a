#pragma once
// The per-game guard every operation on one game passes first.
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "games/game_action.hpp"

namespace tw {

class Games;

inline constexpr std::string_view kUnknownGame = "Unknown game.";
inline constexpr std::string_view kNotPlainFolder =
    "Only a folder on a drive in this PC can be used (no network paths).";
inline constexpr std::string_view kNotInstalled = "This game is not installed on this PC.";
inline constexpr std::string_view kBusy =
    "This game is busy (installing, updating or moving). Wait until that finishes.";
inline constexpr std::string_view kAlreadyRunning = "This game is already running.";
inline constexpr std::string_view kCloseFirst = "Close the game first.";
inline constexpr std::string_view kAlreadyStarting = "This game is already starting.";

// The refusal rules, in order; success carries the recorded install folder. Reads no state.
Result<std::optional<std::filesystem::path>> game_refusal(std::string_view game, GameAction action,
                                                          const GameStatus& status,
                                                          std::optional<std::string_view> folder);

// The guard over what Games and installs.json know now. Changes nothing.
Result<std::optional<std::filesystem::path>> check_game(const Games& games, std::string_view game,
                                                        GameAction action,
                                                        std::optional<std::string_view> folder);

}  // namespace tw
