#pragma once
// Moving an installed game to a folder the user picked.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "games/install/install_services.hpp"

namespace tw {

struct MoveRequest {
    std::string game;
    std::string version;
    std::string base_url;
    std::string to;
    std::vector<ManifestFile> files;
};

struct MovePlan {
    std::filesystem::path old_folder;
    std::filesystem::path new_folder;
};

// The hidden folder beside the target that a copy fills before it takes the target's name.
std::string move_copy_name(const std::filesystem::path& new_folder);

// The path is the parent or lies directly inside it; paths compare exactly, trailing "/" aside.
bool is_inside(const std::filesystem::path& parent, const std::filesystem::path& path);

// The checks before anything moves; takes the chosen folder whatever follows.
Result<MovePlan> plan_move(const InstallServices& services, const MoveRequest& request);

// The move itself, holding the game's job until the old folder is gone. Blocks. An old folder
// that cannot be removed leaves the move done: the text goes to services.notice. A run that
// stopped part-way (killed, paused, or its verify failed) is finished by the next run of the
// same move: the copy under the hidden name, the game at the new folder while the record names
// the old one, or the record already naming the new folder.
Status run_move(const InstallServices& services, const MoveRequest& request, const MovePlan& plan);

}  // namespace tw
