#pragma once
// The mark a move leaves in each folder it may later take for its own: a small file holding the
// move's token, which its note holds too. Device and inode numbers cannot tell a folder (a file
// system reuses them for a folder made where one was deleted, and FAT changes them at every
// mount); a token of 128 random bits in a file only the move writes can. A build never lists the
// mark's name (no listed path starts with "."), and a copy never copies it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

inline constexpr std::string_view kMoveMarkName = ".tarnwick-move-mark";

// What the marked folder is to its move: the folder it leaves (renamed along with it when the
// move is a rename) or the copy it made.
enum class MarkRole { Old, Copy };

// 32 hex digits from the system's random source; the error when there is none.
Result<std::string> new_move_token();

// True for a text of that form, and only for one.
bool is_move_token(std::string_view text);

// Written whole and flushed before this returns, replacing any mark there. The error is
// "could not write <folder>/<mark>: <system's message>".
Status write_move_mark(const FolderHandle& folder, const std::filesystem::path& folder_path,
                       MarkRole role, std::string_view token);

struct MoveMark {
    MarkRole role = MarkRole::Old;
    std::string token;
};

// The folder's mark; none when there is none, or what is there is not a plain file of the mark's
// form (nothing is waited on or followed to read it).
std::optional<MoveMark> read_move_mark(const FolderHandle& folder);

// True when the folder holds the mark of this token in this role.
bool holds_mark(const FolderHandle& folder, std::string_view token, MarkRole role);

// Gone already is done.
IoResult<void> remove_move_mark(const FolderHandle& folder);

}  // namespace tw
