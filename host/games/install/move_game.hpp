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
// change on disk it writes its note (move_note.hpp) and puts its mark into the old folder
// (move_mark.hpp); the hidden folder its copy fills gets the copy's mark as it is made. Before
// the record names a copy, the copy is on its disk. The recorded folder loses its mark, and the
// note goes, as the last steps. An old folder that cannot be removed leaves the move done: the
// text goes to services.notice. A run paused or failed after its copy is gone on with by the
// next run of the same move in the same launcher run, from what the note and the marks show; a
// folder holding no mark of the note's is never taken for the launcher's.
Status run_move(const InstallServices& services, const MoveRequest& request, const MovePlan& plan);

// What a move of the game elsewhere and its uninstall do first with the game's note: the move
// brought to an end as a start would (below). What cannot be done yet keeps the note as a
// leftover for the next start, with no mark of it left in the folder the game leaves. The error
// when that note cannot be kept. Blocks; the caller holds the game's job.
Status settle_move_of(const InstallServices& services, std::string_view game);

// After start-up: every note, each under its game's guard. A recorded move is finished (the old
// folder deleted only when it holds the move's mark, the recorded folder's mark removed); any
// other is undone (its copies removed while the game stands elsewhere, an old folder renamed to
// the target renamed back, the old folder's mark removed). Then the note goes, so no hidden
// copy, mark or note is left and the record names a folder that exists. A step that cannot be
// done (a drive not attached, a path taken) deletes nothing and keeps the note for the next
// start; the player is told once, with the folder's path. Blocks.
void finish_interrupted_moves(const InstallServices& services);

}  // namespace tw
