#pragma once
// Where a pre-release build is staged inside its install folder, and which of its files are
// fetched at all.
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"

namespace tw {

inline constexpr std::string_view STAGING_DIR = ".tarnwick-pre";

// 1 to 64 bytes of ASCII letters, digits, "+", "-", "." and "_", not starting with ".".
bool is_stage_version_name(std::string_view version);

// The install folder, ".tarnwick-pre" and the version; "That version name cannot be used." for
// a name the rule refuses. Creates nothing.
Result<std::filesystem::path> staging_folder(const std::filesystem::path& folder,
                                             std::string_view version);

// Refuses a list that names the staging folder or anything in it, compared by the list's own
// letter-case rule: a listed file there would be fetched into, or moved out of, the staging
// area of another build. The text names the first such entry.
Status refuse_staging_entries(const std::vector<ManifestFile>& files);

// The entries of `files`, in list order, that no entry of `known` holds with the same path
// (ASCII letter case ignored), size and digest (letter case ignored).
std::vector<ManifestFile> skip_known_files(const std::vector<ManifestFile>& files,
                                           const std::vector<ManifestFile>& known);

}  // namespace tw
