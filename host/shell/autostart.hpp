#pragma once
// Start at sign-in: an XDG autostart entry of the launcher. Read first and written only where it
// differs; the user's own "disabled" mark (X-GNOME-Autostart-enabled=false, set by the desktop's
// start-up settings) is kept unless the user turned the setting on just now.
#include <filesystem>

#include "common/result.hpp"
#include "platform/desktop_dirs.hpp"

namespace tw {

// $XDG_CONFIG_HOME/autostart/<identifier>.desktop
std::filesystem::path autostart_file(const DesktopDirs& dirs, const std::string& identifier);

// The Exec value: the program in quotes, "--autostart", and "--minimized" when asked for.
std::string autostart_exec(const std::filesystem::path& program, bool minimized);

// `program` is the running program's path or the error of reading it. With `enabled` false the
// entry goes away, except that an entry the user disabled stays, hidden, so the mark survives.
Status set_autostart(const std::filesystem::path& file,
                     const Result<std::filesystem::path>& program, bool enabled, bool minimized,
                     bool explicit_on);

}  // namespace tw
