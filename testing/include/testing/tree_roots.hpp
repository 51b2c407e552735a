#pragma once
// The folder rules' places anchored in a test's own tree: its top stands for "/", a user "me".
#include <filesystem>

#include "folders/folder_roots.hpp"

namespace tw::testing {

inline FolderRoots tree_roots(const std::filesystem::path& top) {
    FolderRoots roots;
    roots.root = top;
    roots.home = top / "home/me";
    roots.games_root = top / "home/me/Tarnwick Games";
    roots.local_games = top / "home/me/.local/share/Tarnwick Games";
    roots.local_data = top / "home/me/.local/share/tarnwick";
    return roots;
}

}  // namespace tw::testing
