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
    std::optional<std::filesystem::path>
        launcher_icon;  // the launcher's icon file, when it has one
};

// The entry's text: name, comment, Exec with "--play <game>", the launcher's folder as working
// folder, and the icon when there is one.
std::string desktop_shortcut_text(const std::string& name, const std::string& game,
                                  const std::filesystem::path& program,
                                  const std::optional<std::filesystem::path>& icon);

// Answers the full path of the written file. An existing shortcut of the same name is replaced.
Result<std::string> create_desktop_shortcut(const std::string& game, ShortcutGuard& guard,
                                            const ShortcutPlace& place);

}  // namespace tw
