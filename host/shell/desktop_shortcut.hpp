#pragma once
// A desktop shortcut that starts the launcher with "--play" and a game id: an XDG desktop entry
// written straight into the desktop folder.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace tw {

// The games guard for a shortcut: the game's recorded install folder, or the refusal text. With
// this action an unknown or uninstalled game is refused; a busy or running one is not.
class ShortcutGuard {
  public:
    virtual ~ShortcutGuard() = default;
    virtual Result<std::filesystem::path> check_shortcut(const std::string& game) = 0;
};

struct ShortcutPlace {
    std::filesystem::path desktop;          // XDG_DESKTOP_DIR, else ~/Desktop
    Result<std::filesystem::path> program;  // the launcher's own program file
    std::string launcher_icon;              // the launcher's icon: its name in the icon theme
};

// The entry's text: name, comment, Exec with "--play <game>", the launcher's folder as working
// folder, the icon (a theme name or an image file) and the launcher's window class.
std::string desktop_shortcut_text(const std::string& name, const std::string& game,
                                  const std::filesystem::path& program, const std::string& icon);

// Whether a desktop can draw the file as a shortcut's icon: an existing PNG, SVG or XPM picture.
// A game's program is none: its pictures are inside a Windows executable no desktop reads.
bool desktop_can_draw(const std::filesystem::path& file);

// Answers the full path of the written file. An existing shortcut of the same name is replaced.
Result<std::string> create_desktop_shortcut(const std::string& game, ShortcutGuard& guard,
                                            const ShortcutPlace& place);

}  // namespace tw
