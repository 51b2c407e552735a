/*
 * Judges a picked folder by its text, then by a look at the disk, then by ".." and its depth below
 * roots.root. The first rule that fails gives the message, and a folder that passes comes back as
 * typed, not normalised.
 */
#include "folders/chosen_folder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "folders/folder_paths.hpp"
#include "games/game_guard.hpp"
#include "games/safe_paths.hpp"

namespace tw {

Result<std::filesystem::path> check_chosen_folder(const FolderRoots& roots,
                                                  std::string_view folder) {
    if (!is_plain_local_path(folder)) {
        return fail(std::string(kNotPlainFolder));
    }
    if (folder.find('%') != std::string_view::npos) {
        return fail(fmt::format(
            "The install folder is not a full path ({}). Choose a folder in Settings.", folder));
    }
    const std::filesystem::path path{std::string(folder)};
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        return fail("That folder does not exist.");
    }
    const auto parts = path_components(folder);
    const auto top = path_components(roots.root.string());
    const bool inside_tree =
        parts.size() >= top.size() && std::equal(top.begin(), top.end(), parts.begin());
    // inside_tree has to be tested before the subtraction, which would wrap when parts is shorter
    // than top. With root "/", "/games" gives 1 and is refused, "/opt/game" gives 2 and passes.
    if (std::ranges::find(parts, "..") != parts.end() || !inside_tree ||
        parts.size() - top.size() < 2) {
        return fail("Choose the game's own folder, not a drive or a top-level folder.");
    }
    return path;
}

}  // namespace tw
