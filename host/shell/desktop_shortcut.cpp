/*
 * Writes a game's desktop shortcut. create_desktop_shortcut asks the guard for the install folder,
 * looks up the game's name and icon candidate with it, chooses an icon and writes the text from
 * desktop_shortcut_text. Each step that can fail returns before the write, so a refusal leaves the
 * desktop as it was.
 */
#include "shell/desktop_shortcut.hpp"

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "platform/text_files.hpp"
#include "shell/desktop_entry.hpp"

namespace tw {
namespace {

struct ShortcutGame {
    std::string name;
    std::optional<std::filesystem::path> icon;  // used only when a desktop can draw it
};

std::optional<ShortcutGame> shortcut_game(const std::string& game,
                                          const std::filesystem::path& folder) {
    if (game == "cf1") {
        return ShortcutGame{"Cairnfall 1", std::nullopt};
    }
    if (game == "brackenmoor") {
        return ShortcutGame{"Brackenmoor", folder / "Brackenmoor.exe"};
    }
    return std::nullopt;
}

}  // namespace

bool desktop_can_draw(const std::filesystem::path& file) {
    const auto extension = file.extension();
    // The match is case-sensitive, so "icon.PNG" is turned down.
    if (extension != ".png" && extension != ".svg" && extension != ".xpm") {
        return false;
    }
    // With an error code the check does not throw; a file that cannot be examined counts as not
    // drawable.
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

std::string desktop_shortcut_text(const std::string& name, const std::string& game,
                                  const std::filesystem::path& program, const std::string& icon) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + desktop_string_value(name) + "\n";
    text += "Comment=" + desktop_string_value("Play " + name + " with Tarnwick") + "\n";
    // Only the program path is quoted. The game id goes in bare, so it must need no quoting, as
    // "cf1" and "brackenmoor" do not.
    text +=
        "Exec=" + desktop_string_value(exec_quoted(program.native()) + " --play " + game) + "\n";
    text += "Path=" + desktop_string_value(program.parent_path().native()) + "\n";
    text += launcher_look_lines(icon);
    text += "Terminal=false\n";
    return text;
}

Result<std::string> create_desktop_shortcut(const std::string& game, ShortcutGuard& guard,
                                            const ShortcutPlace& place) {
    auto folder = guard.check_shortcut(game);
    if (!folder) {
        return fail(folder.error());
    }
    // A second filter after the guard: an id it accepts but this table lacks has no display name,
    // and so no file name either.
    const auto chosen = shortcut_game(game, *folder);
    if (!chosen) {
        return fail("Unknown game.");
    }
    if (!place.program) {
        return fail(place.program.error());
    }
    std::string icon = place.launcher_icon;
    // Brackenmoor offers its .exe, which desktop_can_draw turns down by extension, and Cairnfall 1
    // offers nothing, so both keep the launcher's icon.
    if (chosen->icon && desktop_can_draw(*chosen->icon)) {
        icon = chosen->icon->native();
    }
    // Named after the display name, not the id: "cf1" becomes "Cairnfall 1.desktop".
    const auto file = place.desktop / (chosen->name + ".desktop");
    // Executable, since desktops refuse to start an entry on the desktop without that bit.
    const auto written =
        write_text_file(file, desktop_shortcut_text(chosen->name, game, *place.program, icon),
                        std::filesystem::perms(0755));
    if (!written) {
        return fail(fmt::format("could not create the shortcut: {}", written.error()));
    }
    return path_text(file);
}

}  // namespace tw
