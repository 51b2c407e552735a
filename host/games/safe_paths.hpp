#pragma once
// Turning the relative paths of a file list into files under one folder without ever leaving it,
// and the form test of a folder given as text.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"

namespace tw {

// A file-list entry with the full path it is written to under the install or staging folder.
struct TargetFile {
    ManifestFile file;
    std::filesystem::path target;

    bool operator==(const TargetFile&) const = default;
};

// The root joined with the relative path, or "unsafe path in manifest: <relative>" when the path
// is empty, absolute, starts with ".", has a ".." part, or holds a ":", a "\" or a control byte
// anywhere. An inner "." part and repeated or trailing "/" are harmless and accepted.
Result<std::filesystem::path> safe_join(const std::filesystem::path& root,
                                        std::string_view relative);

// Every entry joined to the folder, in list order; the first refused entry fails the whole list.
Result<std::vector<TargetFile>> resolve_targets(const std::vector<ManifestFile>& files,
                                                const std::filesystem::path& folder);

// The comparison key of a file-list path: "\" read as "/", leading and trailing "/" dropped,
// lower-cased (full Unicode mapping). File lists come from a case-insensitive world, so two names
// that differ in case name the same listed file.
std::string path_key(std::string_view path);

// The form test of a folder given as text: an absolute path that starts with one "/" (two
// leading slashes name a network location on some systems and are refused) and holds no control
// byte. Every folder text passes it before it becomes a path.
bool is_plain_local_path(std::string_view text);

}  // namespace tw
