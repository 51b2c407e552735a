#pragma once
// Small bookkeeping files read and written whole.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

enum class LinkAtName { Followed, Refused };

// The file's bytes; none when it does not exist; the system's message for any other failure
// (a folder in its place, no permission, an I/O error, a link when links are refused) and "not a
// plain file" for a pipe, socket or device in its place, which is never waited on.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path,
                                                   LinkAtName link = LinkAtName::Followed);

// Creates or truncates the file, writes the bytes and flushes them to the disk before returning,
// so a rename that follows never exposes a file whose content is not yet stored.
Status write_whole_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Like write_whole_file_synced, but refuses (with the system's message) when the file exists.
Status create_new_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Renames over an existing target; the system's message on failure.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The bookkeeping file replaced whole: its folder made if need be, the bytes written to
// "<name>.tmp" beside it and flushed, then renamed over it and the folder flushed, so a reader,
// or a start after a crash or a power loss, finds the old file or the new one, never part of
// one. A temporary file may be left.
Status write_whole_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tw
