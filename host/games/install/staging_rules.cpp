/*
 * Decides where a staged build goes, which version names may become a folder, and which listed
 * files are refused or left out. staging_folder builds a path only from a name that passes
 * is_stage_version_name, so the version stays a single level beneath STAGING_DIR.
 */
#include "games/install/staging_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "games/install/install_texts.hpp"
#include "games/safe_paths.hpp"
#include "games/text_case.hpp"

namespace tw {
namespace {

// Neither slash is in the set, so a version cannot add a path level.
bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

}  // namespace

Status refuse_staging_entries(const std::vector<ManifestFile>& files) {
    const std::string staging = path_key(STAGING_DIR);
    for (const ManifestFile& file : files) {
        const std::string key = path_key(file.path);
        // The added "/" keeps the match to whole folder names: ".tarnwick-pre/b1/x" is refused,
        // ".tarnwick-prefs/x" is not.
        if (key == staging || key.starts_with(staging + "/")) {
            return fail(fmt::format(fmt::runtime(install_texts::kNamesStaging), file.path));
        }
    }
    return {};
}

bool is_stage_version_name(std::string_view version) {
    // Refusing a leading dot also rules out "." and "..".
    return !version.empty() && version.size() <= 64 && version.front() != '.' &&
           std::ranges::all_of(version, is_name_char);
}

Result<std::filesystem::path> staging_folder(const std::filesystem::path& folder,
                                             std::string_view version) {
    if (!is_stage_version_name(version)) {
        return fail(std::string(install_texts::kBadVersion));
    }
    return folder / STAGING_DIR / std::string(version);
}

std::vector<ManifestFile> skip_known_files(const std::vector<ManifestFile>& files,
                                           const std::vector<ManifestFile>& known) {
    std::vector<ManifestFile> out;
    for (const ManifestFile& file : files) {
        // All three must agree: a file of the same path and size but another digest is fetched
        // again.
        const bool held = std::ranges::any_of(known, [&](const ManifestFile& k) {
            return k.size == file.size && equal_ignoring_ascii_case(k.path, file.path) &&
                   equal_ignoring_ascii_case(k.sha256, file.sha256);
        });
        if (!held) {
            out.push_back(file);
        }
    }
    return out;
}

}  // namespace tw
