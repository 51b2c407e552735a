#pragma once
// Where the old partner launcher left its files: the user's local application data folder (the
// hand-off file) and the roaming settings folder (its own settings).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

struct LegacyFolders {
    std::optional<std::filesystem::path> local_app_data;    // $XDG_DATA_HOME, else ~/.local/share
    std::optional<std::filesystem::path> roaming_app_data;  // $XDG_CONFIG_HOME, else ~/.config
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// A folder is absent when neither its variable nor HOME gives an absolute path.
LegacyFolders legacy_folders_from(const EnvironmentLookup& environment);
LegacyFolders legacy_folders_from_environment();

}  // namespace tw
