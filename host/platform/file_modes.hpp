#pragma once
// Downloaded files carry no modes: a program that passed its check is made executable through
// the very descriptor that was checked, so no other file can take its place in between.
#include <cstddef>
#include <string>

#include "platform/file_handle.hpp"
#include "platform/io_result.hpp"

namespace tw {

// Adds the owner's execute bit; nothing to do when it is set already.
IoResult<void> add_owner_execute(const FileHandle& file);

// The first bytes of the file (fewer at its end), read at their offset.
IoResult<std::string> read_prefix(const FileHandle& file, std::size_t count);

}  // namespace tw
