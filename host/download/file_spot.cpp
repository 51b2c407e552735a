/*
 * Turns a target path into an open folder handle plus a leaf name, refusing a path that could
 * leave the root before any folder is opened or created.
 */
#include "download/file_spot.hpp"

#include <vector>

#include "common/path_bytes.hpp"
#include "common/utf8.hpp"
#include "download/file_messages.hpp"

namespace tw {

Result<FileSpot> open_file_spot(const FolderHandle& root, const std::filesystem::path& root_path,
                                const std::filesystem::path& target, bool create) {
    std::vector<std::string> names;
    // Works on the text of the paths alone. A target equal to the root gives ".", dropped below,
    // and one with no relative form gives nothing; either way the list ends up empty and is
    // refused.
    for (const auto& part : target.lexically_relative(root_path)) {
        names.push_back(part.string());
    }
    // Inner "." parts and repeated or trailing "/" are harmless; nothing may climb out.
    std::erase_if(names, [](const std::string& name) { return name.empty() || name == "."; });
    bool beneath = !names.empty() && !has_control_byte(target.native());
    for (const auto& name : names) {
        beneath = beneath && name != "..";
    }
    if (!beneath) {
        return fail("unsafe path in manifest: " + path_text(target));
    }
    // The leaf comes off first, so that only the folders above it are opened or created.
    std::string leaf = names.back();
    names.pop_back();
    auto folder = open_folder_beneath(root, names, create);
    if (!folder) {
        return fail(could_not("create the folder", target.parent_path(), folder.error()));
    }
    return FileSpot{std::make_shared<const FolderHandle>(std::move(*folder)), leaf, target};
}

}  // namespace tw
