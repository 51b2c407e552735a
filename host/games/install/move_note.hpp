#pragma once
// The launcher's own note of a move under way, a file of its own beside installs.json: the game,
// the move's token, the folder it leaves and the target. The folders a move may take for its own
// hold a mark with the same token (move_mark.hpp); only a folder holding it is ever taken for the
// launcher's, so nothing a player or another program puts in or beside a game folder can steer a
// delete, whatever its device and inode numbers.
//
// A game has at most one note of the move it is under ("move-note-<game>.json"). A note whose
// leftovers could not be tidied up when the game moved on (a drive not attached) is kept as a
// leftover ("move-note-left-<token>.json") until a start tidies them up.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct MoveNote {
    std::string game;
    std::string token;
    std::filesystem::path old_folder;
    std::filesystem::path target;
    // The rename failed and the move copies: a hidden folder beside the target takes the files.
    bool copy = false;
    // The record named the target and the target's mark is gone: what is left is the old
    // folder's delete.
    bool recorded = false;
    // The player was told that this note's leftovers wait for a start that can reach them.
    bool told = false;
};

// "move-note-<game>.json" in the folder of installs.json.
std::filesystem::path move_note_file(const std::filesystem::path& installs_file,
                                     std::string_view game);

// "move-note-left-<token>.json" beside it.
std::filesystem::path leftover_note_file(const std::filesystem::path& installs_file,
                                         std::string_view token);

// None when there is no note, or it is not a plain file (a link is not followed, a pipe not
// waited on), cannot be read or is not a note of this form: such a note names nothing, so
// nothing is taken for the launcher's by it.
std::optional<MoveNote> read_move_note(const std::filesystem::path& file);

// Written whole to "<name>.tmp", flushed to the disk and renamed over the note, as installs.json
// is. The error is the system's message.
Status write_move_note(const std::filesystem::path& file, const MoveNote& note);

// A note that is not there is removed already.
Status remove_move_note(const std::filesystem::path& file);

// Every note file in the folder of installs.json, the games' own and the leftovers, in name
// order; the temporary files of a write are none of them.
std::vector<std::filesystem::path> move_note_files(const std::filesystem::path& installs_file);

}  // namespace tw
