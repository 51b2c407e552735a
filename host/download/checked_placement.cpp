/*
 * Moves a part file into place after comparing what its name now stands for with the open handle
 * that was hashed.
 */
#include "download/checked_placement.hpp"

#include <fmt/format.h>

#include "download/move_into_place.hpp"

namespace tw {

Status place_checked_file(std::string_view listed_path, const FileSpot& spot,
                          const FileHandle& checked) {
    auto at_name = spot.folder->entry_identity(spot.part_name());
    if (at_name && at_name->has_value()) {
        const FileIdentity& named = **at_name;
        auto ours = checked.identity();
        // A link count other than 1 is refused too, since a second hard link is another path to
        // the same contents.
        if (!ours || !named.same_file(*ours) || !named.regular || named.links != 1) {
            (void)spot.folder->remove_file(spot.part_name());
            return fail(fmt::format(
                "{} was changed by another program after its check; it will be downloaded again.",
                listed_path));
        }
    }
    // A part file that is gone by now is for the move to explain.
    return move_into_place(listed_path, spot);
}

}  // namespace tw
