#pragma once
// Writing and reading the few parts of XDG desktop entry files the launcher needs.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

// The class the launcher's windows carry (WM_CLASS), which every entry it writes names as
// StartupWMClass, so a taskbar matches the windows to the entries and shows them as Tarnwick.
inline constexpr std::string_view LAUNCHER_WINDOW_CLASS = "Tarnwick";

// The lines of an entry that say how it looks: "Icon=<icon>" (a theme name or an image file) and
// the launcher's window class.
std::string launcher_look_lines(std::string_view icon);

// A value of the "string" type: backslash, line breaks and tabs escaped.
std::string desktop_string_value(std::string_view text);

// One argument of an Exec line: in double quotes, with the characters the Exec rules reserve
// escaped, and "%" doubled so it is never taken for a field code. Still needs
// desktop_string_value once the whole line is put together.
std::string exec_quoted(std::string_view arg);

// The keys of the [Desktop Entry] group, values as written (not unescaped). Later duplicates are
// ignored, as readers of the format do.
std::map<std::string, std::string> desktop_entry_keys(std::string_view text);

// Writes one of the user's desktop files whole (mode 0644). Where the name is a symbolic link,
// as dotfile managers keep them, the link stays and its target gets the text: a rename over the
// link would put a plain file in its place.
Status write_user_desktop_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tw
