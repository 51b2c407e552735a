#pragma once
// The language switches a game receives for the text and voice languages the page chose.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

std::vector<std::string> language_args(std::string_view game,
                                       const std::optional<std::string>& text,
                                       const std::optional<std::string>& voice, bool speech);

// True when the installed launcher script names the "--speech" option as a quoted string.
bool launcher_supports_speech(const std::filesystem::path& work_dir);

}  // namespace tw
