/*
 * Chooses the manifest entries a launch must verify and refuses an install whose checked folders
 * hold files the build does not list. launch_check_list works on the file list alone, while
 * check_unknown_files looks at the installed folders. Both answer with a text meant for the user
 * when the launch has to stop.
 */
#include "games/launch/launch_checks.hpp"

#include <fmt/format.h>

#include <set>

#include "games/install_scans.hpp"
#include "games/safe_paths.hpp"

namespace tw {
namespace {

std::string not_listed(std::string_view path) {
    return fmt::format(
        "This game's file list has no {}, so it was not started. Update or repair the game.", path);
}

}  // namespace

Result<std::vector<ManifestFile>> launch_check_list(const GameProfile& profile,
                                                    std::string_view program,
                                                    const std::vector<ManifestFile>& files) {
    std::vector<ManifestFile> list;
    // Path keys of the entries taken so far; the folder walk below uses them so that a program or
    // required file inside a checked folder is not hashed a second time.
    std::set<std::string> keys;
    auto take = [&](ManifestFile entry) {
        keys.insert(path_key(entry.path));
        list.push_back(std::move(entry));
    };
    auto program_entry = find_manifest_entry(files, program);
    if (!program_entry) {
        return fail(not_listed(program));
    }
    // The program must stay the first entry: launch_game takes the path to start from the front of
    // this list and the program's open file from the front of the verified ones.
    take(std::move(*program_entry));
    for (const std::string& required : profile.required) {
        auto entry = find_manifest_entry(files, required);
        if (!entry) {
            return fail(not_listed(required));
        }
        take(std::move(*entry));
    }
    for (const std::string& marker : profile.markers) {
        if (auto entry = find_manifest_entry(files, marker)) {
            take(std::move(*entry));
        }
    }
    for (const std::string& folder : profile.checked_folders) {
        auto under = find_manifest_entry_under(files, folder);
        bool any = false;
        while (auto entry = under.next()) {
            // Set before the duplicate test, so a folder whose entries were all taken earlier
            // still counts as present in the list. Only a folder with no entry at all stops the
            // launch.
            any = true;
            if (!keys.contains(path_key(entry->path))) {
                take(std::move(*entry));
            }
        }
        if (!any) {
            return fail(fmt::format(
                "This game's file list has nothing in {}, so it was not started. Update or repair "
                "the game.",
                folder));
        }
    }
    return list;
}

Status check_unknown_files(const LinkTest& links, const std::filesystem::path& install,
                           const std::vector<std::string>& folders,
                           const std::vector<std::string>& listed) {
    // A scan that fails also stops the launch, rather than passing as a folder without unknown
    // files.
    auto unknown = find_unknown_files(links, install, folders, listed);
    if (!unknown) {
        return fail(std::move(unknown.error()));
    }
    if (unknown->empty()) {
        return {};
    }
    // The first file is named and the rest are counted: three unknown files give " (and 2 more)",
    // a single one adds nothing.
    const std::string more =
        unknown->size() > 1 ? fmt::format(" (and {} more)", unknown->size() - 1) : std::string();
    return fail(
        fmt::format("{} is not one of this game's official files{}, so it was not started. Use "
                    "Scan and Repair.",
                    unknown->front(), more));
}

}  // namespace tw
