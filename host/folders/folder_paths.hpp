#pragma once
// Folder paths compared and walked by whole components. Linux names are case-sensitive, so
// two folders that differ in letter case are two folders and compare unequal.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The name components of an absolute path: empty and "." parts dropped, ".." kept.
std::vector<std::string> path_components(std::string_view text);

// The path rebuilt from its components: "/" between them, no repeated or trailing "/".
std::filesystem::path path_from_components(const std::vector<std::string>& components);

// Equal as texts once trailing "/" are removed.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The key with which a folder is compared with a recorded one: the text without trailing "/".
std::string path_compare_key(const std::filesystem::path& path);

// True when one folder is the other or lies inside it, by whole components.
bool nests_with(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder itself or its nearest ancestor that exists (links followed); none when nothing on
// the way exists.
std::optional<std::filesystem::path> nearest_existing(const std::filesystem::path& path);

}  // namespace tw
