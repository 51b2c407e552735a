#pragma once
// The places the folder rules are anchored at, from one source, so that tests can put a whole
// file-system tree of their own in place of the real one.
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace tw {

struct FolderRoots {
    std::filesystem::path root = "/";  // the top of the tree the system folders hang from
    std::filesystem::path home;        // the user's home folder
    // $HOME/Tarnwick Games: the default install root, the folder whose owners are checked and
    // which is locked down again whenever a folder inside it is prepared.
    std::filesystem::path games_root;
    std::filesystem::path local_games;  // $XDG_DATA_HOME/Tarnwick Games
    // The launcher's local data folder ($XDG_DATA_HOME/<app identifier>); none when it cannot
    // be named.
    std::optional<std::filesystem::path> local_data;
};

inline constexpr std::string_view kGamesFolderName = "Tarnwick Games";

// The roots of a user with this home folder and data folder ($XDG_DATA_HOME, else
// ~/.local/share); the local data folder is the data folder joined with the app identifier.
FolderRoots folder_roots_for(const std::filesystem::path& home,
                             const std::filesystem::path& data_home,
                             std::string_view app_identifier);

// installs.json in the local data folder, or why it cannot be named.
Result<std::filesystem::path> installs_file(const FolderRoots& roots);

}  // namespace tw
