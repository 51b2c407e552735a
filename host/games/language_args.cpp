/*
 * Turns the chosen text and voice languages into a game's command-line switches. A static table
 * holds the codes each game accepts, and a choice that is absent or not in the game's row is
 * replaced before any switch is built. A separate probe searches the installed launcher script for
 * the speech option.
 */
#include "games/language_args.hpp"

#include <algorithm>
#include <array>

#include "common/utf8.hpp"
#include "platform/whole_file.hpp"

namespace tw {
namespace {

// The views point at string literals, which live as long as the program. The text list must not be
// empty, since its front is the fallback.
struct LanguageRow {
    std::string_view game;
    std::vector<std::string_view> text;  // the first entry is the default
    std::vector<std::string_view> voice;
};

const std::vector<LanguageRow>& launch_languages() {
    static const std::vector<std::string_view> kCf1 = {"enUS", "deDE", "esES", "esMX", "frFR",
                                                       "itIT", "jaJP", "koKR", "plPL", "ptBR",
                                                       "ruRU", "zhCN", "zhTW"};
    static const std::vector<LanguageRow> kRows = {
        {"brackenmoor", {"en"}, {"en"}},
        {"cf1", kCf1, kCf1},
    };
    return kRows;
}

// The match is exact, so "dede" is not "deDE"; an absent value is never listed.
bool listed(const std::vector<std::string_view>& list, const std::optional<std::string>& value) {
    return value && std::ranges::find(list, std::string_view(*value)) != list.end();
}

}  // namespace

std::vector<std::string> language_args(std::string_view game,
                                       const std::optional<std::string>& text,
                                       const std::optional<std::string>& voice, bool speech) {
    const auto& rows = launch_languages();
    const auto row = std::ranges::find(rows, game, &LanguageRow::game);
    if (row == rows.end()) {
        return {};
    }
    const std::string chosen_text =
        listed(row->text, text) ? *text : std::string(row->text.front());
    // An unknown voice follows the text language, not the first voice of the list.
    const std::string chosen_voice = listed(row->voice, voice) ? *voice : chosen_text;
    // This game gets one joined switch, and the voice choice has no effect.
    if (game == "brackenmoor") {
        return {"-culture=" + chosen_text};
    }
    // With text "deDE", no voice and speech on, the result is --locale deDE --speech deDE.
    std::vector<std::string> args = {"--locale", chosen_text};
    if (speech) {
        args.push_back("--speech");
        args.push_back(chosen_voice);
    }
    return args;
}

bool launcher_supports_speech(const std::filesystem::path& work_dir) {
    const auto file = work_dir / "app" / "cf174" / "launcher" / "friend.py";
    auto bytes = read_whole_file(file);
    if (!bytes || !bytes->has_value() || !is_valid_utf8(**bytes)) {
        return false;
    }
    // The double quotes are part of the search, so a bare mention of the option does not count.
    return (*bytes)->find("\"--speech\"") != std::string::npos;
}

}  // namespace tw
