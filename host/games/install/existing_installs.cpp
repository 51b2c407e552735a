/*
 * Compares a build's list of paths and sizes with what lies on disk, and records a folder found to
 * hold a game. Locating counts the listed files in the picked folder and in folders near it
 * through the quick check, and keeps the folder with the highest count. That result is only a
 * proposal: it still has to pass the folder rules, and registering runs its own checks again
 * before it writes a record. File contents are not read by the comparison, so a damaged file of
 * the right size counts as present.
 */
#include "games/install/existing_installs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "common/utf8.hpp"
#include "folders/chosen_folder.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_rules.hpp"
#include "folders/folder_texts.hpp"
#include "games/game_guard.hpp"
#include "games/game_id.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/relative_path.hpp"
#include "games/install_scans.hpp"
#include "games/safe_paths.hpp"
#include "games/text_case.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
namespace {

// Compared with names already lower-cased, so a new entry here must be written in lower case or it
// will not match.
constexpr std::string_view kTolerated[] = {"thumbs.db", "desktop.ini", ".tarnwick-pre"};

// Without a slash, find gives npos and substr takes the whole path: "data/a.pak" gives "data",
// "game.exe" stays as it is, and a path that starts with a slash gives an empty string.
std::string first_segment(std::string_view path) {
    return std::string(path.substr(0, path.find('/')));
}

// Lower-cased with the same function as the folder entries they are later compared with; the two
// must stay alike. Empty first parts are left out.
std::set<std::string> top_level_names(const std::vector<SizedFile>& files) {
    std::set<std::string> names;
    for (const auto& file : files) {
        if (auto name = unicode_lower(first_segment(file.path)); !name.empty()) {
            names.insert(std::move(name));
        }
    }
    return names;
}

// The first parts of the listed paths, first spelling kept, at most four.
std::string names_text(const std::vector<SizedFile>& files) {
    std::vector<std::string> shown;
    std::set<std::string> seen;
    for (const auto& file : files) {
        std::string segment = first_segment(file.path);
        // Spellings that differ only in ASCII case count as one name, so they take up one of the
        // four places.
        if (seen.insert(ascii_lower(segment)).second) {
            shown.push_back(std::move(segment));
        }
        if (shown.size() == 4) {
            break;
        }
    }
    std::string out;
    for (const auto& name : shown) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// Only the list's top-level names and the names a system leaves beside them, and at least one.
bool holds_only_listed_names(const std::filesystem::path& folder,
                             const std::set<std::string>& names) {
    auto handle = FolderHandle::open(folder);
    if (!handle) {
        return false;
    }
    auto entries = handle->entries();
    // An empty folder has to be refused here, because all_of is true when there is nothing to look
    // at.
    if (!entries || entries->empty()) {
        return false;
    }
    return std::ranges::all_of(*entries, [&](const FolderEntry& entry) {
        const std::string name = unicode_lower(entry.name);
        return names.contains(name) || std::ranges::find(kTolerated, name) != std::end(kTolerated);
    });
}

// ELOOP is the error by which an open that refuses links reports one; other failures, such as a
// missing folder, are left to the caller.
bool is_link(const std::error_code& error) {
    return error == std::error_code(ELOOP, std::system_category());
}

std::size_t plain_components(const std::filesystem::path& path) {
    return path_components(path_text(path)).size();
}

}  // namespace

// The root is opened once and each file is reached from that handle. If the root does not open,
// each entry counts as bad. The byte total adds the full listed size of a bad file, not the part
// that is missing: a 100-byte entry with 60 bytes on disk adds 100.
QuickCheckResult quick_check(const std::filesystem::path& root,
                             const std::vector<SizedFile>& files) {
    QuickCheckResult result;
    auto folder = FolderHandle::open(root);
    for (const auto& file : files) {
        bool good = false;
        // The joined path itself is not used; the join serves as a test of the listed path before
        // it is split and followed from the handle.
        if (folder && safe_join(root, file.path)) {
            const RelativePath way = split_relative(file.path);
            if (auto holder = open_within(*folder, way.folders, false); holder) {
                auto entry = holder->entry(way.name);
                // The order matters: first that the lookup worked, then that an entry exists, and
                // only then its kind and size.
                good = entry && *entry && (*entry)->kind == EntryKind::File &&
                       (*entry)->size == file.size;
            }
        }
        if (!good) {
            ++result.bad;
            result.bytes += file.size;
        }
    }
    return result;
}

// The picked folder is scored first and without a test of its names. The parent and sub-folders
// are candidates that must pass holds_only_listed_names before they are counted, so a folder with
// unrelated content is not proposed in its place.
Result<LocatedFolder> locate_game_files(const std::filesystem::path& dir,
                                        const std::vector<SizedFile>& files) {
    // Nothing is read through a link on the picked folder's way: the links rule answers.
    if (auto opened = FolderHandle::open(dir); !opened && is_link(opened.error())) {
        return fail(std::string(folder_texts::kLink));
    }
    const std::uint64_t total = files.size();
    const auto names = top_level_names(files);
    // Present files are the total less the bad ones: 10 listed and 3 bad gives 7.
    LocatedFolder best{dir, total - quick_check(dir, files).bad};
    std::vector<std::filesystem::path> candidates;
    // A root folder has no relative part and so offers no parent. A parent with fewer than two
    // path components is left out too, which keeps the search away from the top of the file tree.
    if (dir.has_relative_path() && plain_components(dir.parent_path()) >= 2) {
        candidates.push_back(dir.parent_path());
    }
    if (auto handle = FolderHandle::open(dir)) {
        if (auto entries = handle->entries()) {
            for (const FolderEntry& entry : *entries) {
                // Only real directories on the same mount are tried, as quick_check would not go
                // through a mount either.
                if (entry.kind == EntryKind::Directory && !entry.mount_point) {
                    candidates.push_back(dir / entry.name);
                }
            }
        }
    }
    for (const auto& candidate : candidates) {
        if (!holds_only_listed_names(candidate, names)) {
            continue;
        }
        const std::uint64_t count = total - quick_check(candidate, files).bad;
        // Strictly greater, so a tie keeps the earlier folder: the picked one first, then the
        // parent, then the sub-folders. With 5 files in the picked folder, 5 in the parent and 8
        // in a sub-folder, the sub-folder wins.
        if (count > best.present) {
            best = LocatedFolder{candidate, count};
        }
    }
    // An empty list ends here as well, since its count can only be 0.
    if (best.present == 0) {
        return fail(fmt::format(fmt::runtime(install_texts::kNoneFound), path_text(dir),
                                names_text(files)));
    }
    return best;
}

// The search may have moved to a parent or a sub-folder that has not been checked yet, so the
// folder rules are applied to the result. The steps after the first use the path that check
// returned, not the one passed in.
Result<std::filesystem::path> check_located(const FolderServices& folders,
                                            const std::filesystem::path& found) {
    auto checked = check_chosen_folder(folders.roots, path_text(found));
    if (!checked) {
        return checked;
    }
    if (auto own = refuse_own_data(folders.roots, *checked); !own) {
        return fail(std::move(own.error()));
    }
    if (auto links = refuse_links(folders, *checked); !links) {
        return fail(std::move(links.error()));
    }
    // The answer is a folder to register: one that opens with no link at any level of its path.
    if (auto opened = FolderHandle::open(*checked); !opened && is_link(opened.error())) {
        return fail(std::string(folder_texts::kLink));
    }
    return checked;
}

// Answers false, without an error, when there is nothing to record; a broken folder rule or a
// failed write is an error with its text. The record is the last step, so an earlier return leaves
// the installs as they were.
Result<bool> register_existing(Games& games, const FolderServices& folders, std::string_view game,
                               std::string_view dir) {
    if (!parse_game_id(game)) {
        return fail(std::string(kUnknownGame));
    }
    // A default status is passed, so the game's current state has no part in this refusal.
    if (auto refused = game_refusal(game, GameAction::Locate, GameStatus{}, dir); !refused) {
        return fail(std::move(refused.error()));
    }
    if (games.installs().install_dir_of(game)) {
        return false;
    }
    auto folder = validate_install_folder(folders.roots, dir);
    if (!folder) {
        return fail(std::move(folder.error()));
    }
    if (auto links = refuse_links(folders, *folder); !links) {
        return fail(std::move(links.error()));
    }
    // The same nesting rule as for an install: another game's folder inside or around this one
    // would have one game's clean-up remove the other's files.
    for (const auto& [other, other_folder] : games.folders_in_use()) {
        // The game's own folder in use is skipped, or it would count as nested with itself.
        if (other != game && nests_with(*folder, other_folder)) {
            return fail(std::string(folder_texts::kNesting));
        }
    }
    // Looked at through one handle opened with no link at any level, so the folder recorded is
    // the one that showed the game's program.
    auto opened = FolderHandle::open(*folder);
    // Only a link gets an error text; a folder that fails to open for another reason falls through
    // to the false below.
    if (!opened && is_link(opened.error())) {
        return fail(std::string(folder_texts::kLink));
    }
    if (!opened || !install_looks_valid(game, *opened)) {
        return false;
    }
    if (auto recorded = games.installs().record(game, *folder); !recorded) {
        return fail(std::move(recorded.error()));
    }
    return true;
}

}  // namespace tw
