#pragma once
// Deleting a folder with everything in it without ever leaving it: each level is opened beneath
// the one above without following a link, a link is removed itself and never what it points
// to, and a folder mounted from another place is never entered. Every delete of game files goes
// through here, so a link or mount planted inside a game folder cannot take files elsewhere.
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_handle.hpp"

namespace tw {

// The folder reached from `root` through these names, one level at a time, each made when asked
// and missing: a link on the way is refused (ELOOP), and so is a mount (FileRefusal::MountPoint).
IoResult<FolderHandle> open_within(const FolderHandle& root, const std::vector<std::string>& names,
                                   bool create);

// Removes `name` in `parent` with everything beneath it; a file or link there is removed alone.
// `last` names entries beneath it ("/"-separated) that go only once everything else is gone, so
// a delete that stops part-way leaves them. Nothing there is success. A mount beneath fails with
// FileRefusal::MountPoint and is left as it is.
IoResult<void> remove_tree(const FolderHandle& parent, std::string_view name,
                           const std::vector<std::string>& last = {});

// Removes every entry of the folder the same way, those that `last` names (as for remove_tree)
// once everything else is gone; the folder itself stays.
IoResult<void> remove_contents(const FolderHandle& folder,
                               const std::vector<std::string>& last = {});

}  // namespace tw
