#pragma once
// Removing games from the disk: the guarded delete of a whole game folder, the uninstall, and
// the discard of a first install that never finished.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "games/games_state.hpp"
#include "games/install/install_services.hpp"

namespace tw {

// The only delete of a whole game folder. Refuses a folder that is not the recorded one, a
// protected one, one reached through a link and one that does not hold the game (unless it holds
// no file at all: a delete that stopped at its very end left only empty folders). The game's
// programs go last, so a delete that stops part-way leaves a folder the next one recognises.
// With a new copy (a move), that copy must hold the game too. `once_empty` runs when nothing is
// left in the folder and before the folder itself goes; its failure is the answer and keeps the
// empty folder, and after it a folder that cannot be removed is left. With a move's token, the
// folder opened must hold that move's mark of the folder it left, whatever its name; the mark
// goes after the programs, so a delete that stops part-way leaves a folder the move knows.
Status delete_game_folder(const FolderServices& folders, std::string_view game,
                          const std::filesystem::path& folder,
                          const std::filesystem::path& recorded,
                          const std::optional<std::filesystem::path>& new_copy,
                          const std::function<Status()>& once_empty = nullptr,
                          const std::optional<std::string>& move_token = std::nullopt);

// A move of the game that its note names is settled first (settle_move_of), then the recorded
// folder emptied, then the record removed, then the empty folder: a stop anywhere leaves either
// a folder the next uninstall recognises or no record. Holds the game's job throughout. Blocks.
Status uninstall_game(const InstallServices& services, std::string_view game);

// The listed files of an unfinished first install with their part files, then the folders that
// became empty; nothing else. Blocks.
Status discard_partial_files(const PendingInstall& install);

// The discard once the install's job has gone: nothing for a recorded game, else its pending
// files. Holds the game's job while it deletes. Blocks.
Status discard_install(const InstallServices& services, std::string_view game);

}  // namespace tw
