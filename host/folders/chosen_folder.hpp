#pragma once
// The check of a folder the user picked as an existing install of a game.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "folders/folder_roots.hpp"

namespace tw {

// An existing folder given as a full path, at least two folders deep, without "..".
Result<std::filesystem::path> check_chosen_folder(const FolderRoots& roots,
                                                  std::string_view folder);

}  // namespace tw
