#pragma once
// The launcher's icon in the user's icon theme ($XDG_DATA_HOME/icons/hicolor), where desktops
// find it by name for every entry the launcher writes, whether the program runs from its build
// folder or from where it was installed. Written from the program's own bytes at each start,
// only where a file is missing or differs.
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace tw {

// <data_home>/icons/hicolor/<size>x<size>/apps/<name>.png, or scalable/apps/<name>.svg for 0.
std::filesystem::path launcher_icon_file(const std::filesystem::path& data_home,
                                         const std::string& name, int size);

// Puts every size in place; answers the file of the largest PNG, for a picture that needs a
// file (the tray's), or the first failure.
Result<std::filesystem::path> install_launcher_icon(const std::filesystem::path& data_home,
                                                    const std::string& name);

}  // namespace tw
