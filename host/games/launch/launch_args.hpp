#pragma once
// What the page sends with a launch (GameLaunchArgs: the launcher's own command line is the
// single-instance layer's LaunchArgs), and the small rules on it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct GameLaunchArgs {
    std::string game;
    std::string ticket;  // the launch pass the page obtained from the games server
    std::optional<std::string> extra_args{};  // the partner game's only
    std::optional<std::string> text_lang{};
    std::optional<std::string> voice_lang{};
    std::optional<std::string> channel{};
    std::optional<std::string> game_version{};  // only handed on to crash reports
};

inline constexpr std::size_t LAUNCH_TICKET_LEN = 22;
inline constexpr std::size_t MAX_EXTRA_ARGS = 500;
inline constexpr std::string_view SHIPPING_PROGRAM =
    "Brackenmoor/Binaries/Win64/Brackenmoor-Win64-Shipping.exe";

// Every character one of A-Z, a-z, 0-9, "-" and "_" (the empty text included).
bool valid_ticket_chars(std::string_view text);

// The user's extra command line as arguments: white space outside double quotes separates, a
// quote toggles quoting and is dropped (two quotes alone give an empty argument), a backslash
// is an ordinary character.
Result<std::vector<std::string>> parse_extra_args(std::string_view text);

// The game id itself when it holds a "."; else the channel; else "live".
std::string channel_label(std::string_view game, const std::optional<std::string>& channel);

// The parent folder, or none for none and for a path without one.
std::optional<std::filesystem::path> parent_dir(const std::optional<std::filesystem::path>& path);

}  // namespace tw
