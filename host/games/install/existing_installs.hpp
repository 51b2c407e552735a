#pragma once
// Game files already on disk: how many of a build's files are missing, where near a picked
// folder the game lies, and recording such a folder as the game's install.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "folders/folder_services.hpp"
#include "games/file_lists.hpp"
#include "games/games_state.hpp"

namespace tw {

struct QuickCheckResult {
    std::uint64_t bad = 0;
    std::uint64_t bytes = 0;
};

// An entry is bad unless a plain file of its listed size stands at its path, reached without a
// link or a mount on the way (as the download engine would take it).
QuickCheckResult quick_check(const std::filesystem::path& root,
                             const std::vector<SizedFile>& files);

struct LocatedFolder {
    std::filesystem::path dir;
    std::uint64_t present = 0;
};

// The picked folder, its parent or one of its sub-folders, whichever holds most listed files.
Result<LocatedFolder> locate_game_files(const std::filesystem::path& dir,
                                        const std::vector<SizedFile>& files);

// The refusals of resolve_game_folder before its search, and of the folder it found.
Result<std::filesystem::path> check_located(const FolderServices& folders,
                                            const std::filesystem::path& found);

// True when recorded; false when the game already has a folder or `dir` does not hold it.
Result<bool> register_existing(Games& games, const FolderServices& folders, std::string_view game,
                               std::string_view dir);

}  // namespace tw
