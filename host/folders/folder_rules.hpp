#pragma once
// Which folders a game may be installed in, and how a new one is made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "folders/folder_services.hpp"
#include "games/installs.hpp"

namespace tw {

// The path rules on the folder text (white space around it removed); the folder in normal form.
Result<std::filesystem::path> validate_install_folder(const FolderRoots& roots,
                                                      std::string_view folder);

// Refuses the launcher's own data folder (its installs record, web view data, Wine prefixes and
// reports), anything inside it and any folder that holds it.
Status refuse_own_data(const FolderRoots& roots, const std::filesystem::path& folder);

// Refuses when the folder or any folder above it (the top of the tree excepted) is a link.
Status refuse_links(const FolderServices& services, const std::filesystem::path& folder);

// Everything an operation that writes into a folder must pass: the path rules, a disk inside
// this machine, no nesting with another game's recorded folder (any game when `game` is empty),
// no links on the way.
Result<std::filesystem::path> check_install_folder(const FolderServices& services,
                                                   const Installs& installs, std::string_view game,
                                                   std::string_view folder);

// Creates the folder (normal form) with its missing parents, checking owners inside the games
// root and locking down a new top folder and the games root. The folder comes back open, reached
// with no link at any level, for the work that follows to go through.
Result<FolderHandle> create_install_folder(const FolderServices& services,
                                           const std::filesystem::path& folder);

// Inside the games root, every folder on the way must be a plain folder of the system account
// or of this user.
Status check_folder_owner(const FolderServices& services, const std::filesystem::path& folder,
                          const std::filesystem::path& games_root);

// Bytes free for this user where the folder is or will be.
std::optional<std::uint64_t> free_bytes_at(const FolderServices& services,
                                           const std::filesystem::path& path);

// Whether a game can go from one folder to the other by a rename, which needs no room: both are,
// or will be, on one file system (the device of each one's nearest existing folder). None when
// either cannot be read.
std::optional<bool> on_one_file_system(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

// The default install root, and the games folder in the user's data folder, as text.
std::string system_games_folder(const FolderRoots& roots);
std::string local_games_folder(const FolderRoots& roots);

}  // namespace tw
