#pragma once
// The launcher's own note of a move under way, a file of its own beside installs.json: the game,
// the folder it leaves, the target, and the folder the move made for its copy, the folders by
// device and inode. A rename keeps both, so the renamed old folder and the renamed copy are
// still known by them. Only what a note names is ever taken for the launcher's own copy: nothing
// a player or another program puts in a game folder or beside it can steer a delete.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/file_handle.hpp"

namespace tw {

struct MoveNote {
    std::string game;
    std::filesystem::path old_folder;
    FileIdentity old_identity;
    std::filesystem::path target;
    // The hidden folder beside the target that the copy fills; none for a rename, and until the
    // copy has made it.
    std::optional<FileIdentity> copy;
};

// "move-note-<game>.json" in the folder of installs.json.
std::filesystem::path move_note_file(const std::filesystem::path& installs_file,
                                     std::string_view game);

// None when there is no note, or it cannot be read or is not a note of this form: such a note
// names nothing, so nothing is taken for the launcher's by it.
std::optional<MoveNote> read_move_note(const std::filesystem::path& file);

// Written whole to "<name>.tmp", flushed to the disk and renamed over the note, as installs.json
// is. The error is the system's message.
Status write_move_note(const std::filesystem::path& file, const MoveNote& note);

// A note that is not there is removed already.
Status remove_move_note(const std::filesystem::path& file);

// The games that have a note in the folder of installs.json, in name order.
std::vector<std::string> noted_games(const std::filesystem::path& installs_file);

}  // namespace tw
