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

// The move itself, holding the game's job until the old folder is gone. Blocks. Before its first
// change on disk it writes its note (move_note.hpp), and it removes the note as its last step.
// An old folder that cannot be removed leaves the move done: the text goes to services.notice.
// A run that stopped part-way (killed, or paused or failed after its copy) is finished by the
// next run of the same move, from what its note names: the copy under the hidden name or at the
// new folder, or the old folder renamed there. A copy or a target that no note names is never
// taken for the launcher's.
Status run_move(const InstallServices& services, const MoveRequest& request, const MovePlan& plan);

// What a move of the game elsewhere and its uninstall do first with the game's note: a move that
// was recorded is finished (the old folder deleted as the move deletes it); one that was not
// loses the copy its note names, while the old folder stands as the note knows it, so nothing
// is lost with it. The note goes with both; it stays while the old folder is not there as it
// knows it (a rename that was not recorded keeps the game at the note's target). Blocks; the
// caller holds the game's job.
void settle_move_of(const InstallServices& services, std::string_view game);

// After start-up: every noted move that was recorded, finished as above, each under the game's
// guard as a job of its own; a game busy then keeps its note for its next move or uninstall, and
// a move that was not recorded keeps its note for the next move of that game. Blocks.
void finish_interrupted_moves(const InstallServices& services);

}  // namespace tw
