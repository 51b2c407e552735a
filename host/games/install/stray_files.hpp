#pragma once
// What an install removes once its build is in place: files of earlier builds that the build no
// longer lists.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_services.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

struct ObsoleteFile {
    std::string_view game;
    std::string_view path;
};

inline constexpr ObsoleteFile OBSOLETE_FILES[] = {{"cf1", "tarnwick/CF1 Launcher.exe"}};

// The row belongs to exactly this id and no listed path names it (ASCII letter case ignored).
bool is_obsolete_file(const ObsoleteFile& row, std::string_view game,
                      const std::vector<std::string>& listed);

// Removes one file or link beneath the folder, reached without following a link or entering a
// mount; a folder, or anything that cannot be reached that way, stays. Never fails.
void remove_stray_file(const std::filesystem::path& folder, std::string_view relative);
// The same beneath a folder already open.
void remove_stray_file(const FolderHandle& root, std::string_view relative);

// The game's obsolete files, then whatever its checked folders hold that the list does not name;
// every delete goes through `root`, the install folder as opened for the install (`folder` is
// its path, which the scan reads).
void clean_install_folder(const FolderServices& folders, std::string_view game,
                          const FolderHandle& root, const std::filesystem::path& folder,
                          const std::vector<std::string>& listed);

}  // namespace tw
