#pragma once
// A game file checked before the start and kept open until the game ends. Linux has no sharing
// mode that stops other writers, so the launcher's own writers are held off by the per-game
// guard, and a file that another process has open for writing is refused at the open.
#include <filesystem>

#include "platform/file_handle.hpp"
#include "platform/io_result.hpp"

namespace tw {

// Read-only and close-on-exec. Fails with EAGAIN when another process has the file open for
// writing (a read lease cannot be had), and with the open's own error otherwise.
IoResult<FileHandle> open_read_shared(const std::filesystem::path& path);

// Whether another process has the open file open for writing now: a read lease is taken and
// given back at once (a lease kept would signal the launcher at the next writer's open and
// block that writer). A file of another owner cannot be leased and counts as not written.
bool written_elsewhere(const FileHandle& file);

}  // namespace tw
