/*
 * Renames a part file to its target name within the one open folder, and on failure looks again to
 * choose between two messages.
 */
#include "download/move_into_place.hpp"

#include <fmt/format.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace tw {

Status move_into_place(std::string_view listed_path, const FileSpot& spot) {
    auto renamed = spot.folder->rename(spot.part_name(), spot.name);
    if (renamed) {
        return {};
    }
    // The error code alone does not prove that the part file is gone, so its entry is looked up. A
    // lookup that fails, or finds the file, falls through to the rename's own error.
    if (renamed.error().value() == ENOENT) {
        auto part = spot.folder->entry_size(spot.part_name());
        if (part && !part->has_value()) {
            return fail(
                fmt::format("{} was downloaded and checked, then removed from {} before it could "
                            "be put in place. "
                            "A virus scanner or another program may have removed or "
                            "quarantined it: let it keep the file, then press Install again.",
                            listed_path, path_text(spot.part_path())));
        }
    }
    return fail(fmt::format("Could not move {} to {}: {}", path_text(spot.part_path()),
                            path_text(spot.target), os_error_text(renamed.error())));
}

}  // namespace tw
