/*
 * Derives the launcher's folders from the home and data folders by joining names, without touching
 * the disk.
 */
#include "folders/folder_roots.hpp"

namespace tw {

FolderRoots folder_roots_for(const std::filesystem::path& home,
                             const std::filesystem::path& data_home,
                             std::string_view app_identifier) {
    FolderRoots roots;
    roots.home = home;
    roots.games_root = home / kGamesFolderName;
    roots.local_games = data_home / kGamesFolderName;
    // An empty identifier would make local_data the whole data folder, so it stays unset and
    // installs_file fails instead.
    if (!data_home.empty() && !app_identifier.empty()) {
        roots.local_data = data_home / std::string(app_identifier);
    }
    return roots;
}

Result<std::filesystem::path> installs_file(const FolderRoots& roots) {
    if (!roots.local_data) {
        return fail("unable to resolve the local data folder");
    }
    return *roots.local_data / "installs.json";
}

}  // namespace tw
