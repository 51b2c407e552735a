/*
 * Deletes leftovers of earlier builds: first the fixed rows of obsolete files, then what a scan of
 * the game's checked folders finds unlisted. Both go through remove_stray_file, which gives up
 * silently, so one file that cannot be removed does not stop the rest.
 */
#include "games/install/stray_files.hpp"

#include <algorithm>

#include "games/install/relative_path.hpp"
#include "games/install_scans.hpp"
#include "games/launch_profile.hpp"
#include "games/safe_paths.hpp"
#include "games/text_case.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
bool is_obsolete_file(const ObsoleteFile& row, std::string_view game,
                      const std::vector<std::string>& listed) {
    // An empty list names nothing, so the row then counts as obsolete.
    return row.game == game && std::ranges::none_of(listed, [&](const std::string& path) {
               return equal_ignoring_ascii_case(path, row.path);
           });
}

void remove_stray_file(const std::filesystem::path& folder, std::string_view relative) {
    if (auto root = FolderHandle::open(folder)) {
        remove_stray_file(*root, relative);
    }
}

void remove_stray_file(const FolderHandle& root, std::string_view relative) {
    // Only the verdict is used, not the joined path: "../outside" stops here.
    if (!safe_join("/", relative)) {
        return;
    }
    const RelativePath way = split_relative(relative);
    if (way.name.empty()) {
        return;
    }
    // With false, missing folders are not made just to look for a stray.
    auto holder = open_within(root, way.folders, false);
    if (!holder) {
        return;
    }
    auto entry = holder->entry(way.name);
    // A failed look-up, a missing entry and a folder all end here.
    if (!entry || !*entry || (*entry)->kind == EntryKind::Directory) {
        return;
    }
    // A link goes itself; what it points to is never reached.
    (void)holder->remove_file(way.name);
}

void clean_install_folder(const FolderServices& folders, std::string_view game,
                          const FolderHandle& root, const std::filesystem::path& folder,
                          const std::vector<std::string>& listed) {
    for (const ObsoleteFile& row : OBSOLETE_FILES) {
        if (is_obsolete_file(row, game, listed)) {
            remove_stray_file(root, row.path);
        }
    }
    const auto profile = game_profile(game);
    if (!profile) {
        return;
    }
    // `listed` must be the whole build, not just the files fetched, as unlisted files here are
    // deleted. A failed scan deletes nothing.
    auto unknown = find_unknown_files(folders.links, folder, profile->checked_folders, listed);
    if (!unknown) {
        return;
    }
    for (const std::string& path : *unknown) {
        remove_stray_file(root, path);
    }
}

}  // namespace tw
