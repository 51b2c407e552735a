/*
 * Deletes a game's files in two ways: a whole folder once a chain of checks has passed, or just
 * the files that an unfinished install listed. Both open the parent folder first and reach the
 * game's folder as its child, then work through that handle instead of going back to the path. The
 * uninstall and the discard take the game's job before they touch the disk or the records, and
 * keep the pass until they return. The uninstall drops its record after the folder is emptied; the
 * discard drops its pending entry before it deletes.
 */
#include "games/install/remove_game.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_rules.hpp"
#include "folders/folder_texts.hpp"
#include "games/game_guard.hpp"
#include "games/game_id.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/move_game.hpp"
#include "games/install/move_mark.hpp"
#include "games/install/relative_path.hpp"
#include "games/install_scans.hpp"
#include "games/safe_paths.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
namespace {

namespace texts = install_texts;

Status refuse(std::string_view text) {
    return fail(std::string(text));
}

// True when nothing but folders is beneath the folder (links and files count as content), a
// move's mark at its top aside.
bool holds_no_file(const FolderHandle& folder, bool top = true) {
    auto entries = folder.entries();
    // A folder that cannot be listed counts as holding something, so the doubt leads to a refusal
    // and not to a delete.
    if (!entries) {
        return false;
    }
    for (const FolderEntry& entry : *entries) {
        // The mark is passed over at the top level and as a plain file only; the recursion passes
        // false, so the same name deeper down counts as content.
        if (top && entry.kind == EntryKind::File && entry.name == kMoveMarkName) {
            continue;
        }
        // A mount point counts as content without being entered, even when nothing is in it.
        if (entry.kind != EntryKind::Directory || entry.mount_point) {
            return false;
        }
        auto child = folder.child(entry.name, false);
        if (!child || !holds_no_file(*child, false)) {
            return false;
        }
    }
    return true;
}

bool is_missing(const std::error_code& error) {
    return error == std::error_code(ENOENT, std::system_category());
}

bool is_link(const std::error_code& error) {
    return error == std::error_code(ELOOP, std::system_category());
}

// What the open of the folder's parent answers: a link on the way is the links rule's refusal.
Status refuse_open(const std::error_code& error) {
    if (is_link(error)) {
        return refuse(folder_texts::kLink);
    }
    // ENOTDIR means that a part on the way is no folder, so the game's folder cannot exist there
    // either.
    if (is_missing(error) || error == std::error_code(ENOTDIR, std::system_category())) {
        return refuse(texts::kFolderMissing);
    }
    return fail(fmt::format(fmt::runtime(texts::kDeleteFailed), os_error_text(error)));
}

// The path as the system resolves it when no link is on the way: "." parts and a trailing
// separator gone.
std::filesystem::path final_form(const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    // lexically_normal keeps a trailing separator: "/games/one/./" becomes "/games/one/", which
    // has no filename, and its parent_path is "/games/one". The root "/" has no relative part and
    // stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

// The checks run from the text of the path to the opened folder and then its content, and nothing
// is deleted until the last has passed. A new check belongs before remove_contents.
Status delete_game_folder(const FolderServices& folders, std::string_view game,
                          const std::filesystem::path& folder,
                          const std::filesystem::path& recorded,
                          const std::optional<std::filesystem::path>& new_copy,
                          const std::function<Status()>& once_empty,
                          const std::optional<std::string>& move_token) {
    if (!parse_game_id(game)) {
        return refuse(kUnknownGame);
    }
    const std::string text = path_text(folder);
    if (!is_plain_local_path(text)) {
        return refuse(texts::kDeleteNotPlain);
    }
    if (path_compare_key(folder) != path_compare_key(recorded)) {
        return refuse(texts::kDeleteNotRecorded);
    }
    if (!validate_install_folder(folders.roots, text)) {
        return refuse(texts::kDeleteProtected);
    }
    if (auto links = refuse_links(folders, folder); !links) {
        return links;
    }
    // The folder's final path, links aside (a link anywhere is refused by the open below): what
    // differs from the folder's own text is a path the system would write otherwise.
    if (path_compare_key(final_form(folder)) != path_compare_key(folder)) {
        return refuse(texts::kDeleteThroughLink);
    }
    const auto parent = FolderHandle::open(folder.parent_path());
    if (!parent) {
        return refuse_open(parent.error());
    }
    const auto name = path_text(folder.filename());
    // Two answers to tell apart: the lookup itself can fail, or it can succeed and find no entry
    // of that name.
    const auto entry = parent->entry(name);
    if (!entry) {
        return refuse_open(entry.error());
    }
    if (!*entry) {
        return refuse(texts::kFolderMissing);
    }
    if ((*entry)->kind == EntryKind::Link || (*entry)->mount_point) {
        return refuse(folder_texts::kLink);
    }
    // From here the mark, the game check and the emptying all use this one handle, so they concern
    // the same folder even if the name is given to another meanwhile.
    auto own = parent->child(name, false);
    if (!own) {
        return refuse(texts::kDeleteThroughLink);
    }
    if (move_token && !holds_mark(*own, *move_token, MarkRole::Old)) {
        return refuse(texts::kNotMovedFrom);
    }
    if (!install_looks_valid(game, *own) && !holds_no_file(*own)) {
        return refuse(texts::kNotThisGame);
    }
    // Checked last before the delete, so the old folder is not touched unless the copy that
    // replaces it holds the game.
    if (new_copy && !install_looks_valid(game, *new_copy)) {
        return refuse(texts::kCopyIncomplete);
    }
    const auto delete_failed = [](const std::error_code& error) {
        return fail(fmt::format(fmt::runtime(texts::kDeleteFailed), os_error_text(error)));
    };
    // The mark is added behind the programs. If a delete stops when the mark alone is left,
    // holds_mark still finds it and holds_no_file passes over it, so the next run gets through
    // both checks.
    auto last = identifying_programs(game);
    last.emplace_back(kMoveMarkName);
    if (auto emptied = remove_contents(*own, last); !emptied) {
        return delete_failed(emptied.error());
    }
    if (once_empty) {
        if (auto done = once_empty(); !done) {
            return done;
        }
        (void)parent->remove_dir(name);  // what it was for is done; an empty folder is harmless
        return {};
    }
    // A folder already gone is the result wanted, so that error counts as done.
    if (auto removed = parent->remove_dir(name); !removed && !is_missing(removed.error())) {
        return delete_failed(removed.error());
    }
    return {};
}

Status uninstall_game(const InstallServices& s, std::string_view game) {
    auto pass = s.games.begin_job(game, GameAction::Uninstall, std::nullopt, std::string(game),
                                  JobKind::Uninstall);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    // Used without a test, so a pass for an uninstall must carry the recorded folder. The
    // reference points into the pass and is good only while that lives.
    const auto& folder = *pass->install_dir;
    // A failure here returns before the delete begins and leaves the record in place.
    if (auto settled = settle_move_of(s, game); !settled) {
        return settled;
    }
    // The empty folder outlives the record: were the record to outlive the folder, the next
    // uninstall would find no folder and keep the record for good.
    const auto forget = [&]() -> Status {
        tell_step(s, "emptied");
        return s.games.installs().change(
            [&](Installs& installs) { installs.erase(std::string(game)); });
    };
    // The recorded folder is given as both the folder and the record, so the comparison of the two
    // always agrees here; the other checks still apply. With no move token, no mark is asked for.
    return delete_game_folder(s.folders, game, folder, folder, std::nullopt, forget);
}

Status discard_partial_files(const PendingInstall& install) {
    const std::string dir_text = path_text(install.dir);
    if (!is_plain_local_path(dir_text)) {
        return refuse(texts::kDiscardNotPlain);
    }
    auto parent = FolderHandle::open(install.dir.parent_path());
    if (!parent) {
        if (is_link(parent.error())) {
            return refuse(texts::kDeleteThroughLink);
        }
        return {};  // the folder is gone with its parent
    }
    const std::string name = path_text(install.dir.filename());
    auto entry = parent->entry(name);
    if (!entry || !*entry) {
        return {};
    }
    if ((*entry)->kind != EntryKind::Directory || (*entry)->mount_point) {
        return refuse(texts::kDeleteThroughLink);
    }
    auto root = parent->child(name, false);
    if (!root) {
        return refuse(texts::kDeleteThroughLink);
    }
    std::vector<std::vector<std::string>> noted;
    for (const std::string& path : install.paths) {
        // The joined path is the check on the listed text and the name in the error message; the
        // deletes below go through handles. A refused path ends the discard at once, after the
        // files of earlier paths have gone.
        auto joined = safe_join(install.dir, path);
        if (!joined) {
            return fail(std::move(joined.error()));
        }
        const RelativePath way = split_relative(path);
        // Notes each folder level of the path: "a/b/c.txt" gives {a, b} and then {a}. This comes
        // before the folder is opened, so the levels are tried later even when the file is
        // skipped.
        for (std::size_t depth = way.folders.size(); depth > 0; --depth) {
            noted.emplace_back(way.folders.begin(),
                               way.folders.begin() + static_cast<std::ptrdiff_t>(depth));
        }
        // A link or a mount on the way means these files are not the install's: left alone.
        auto holder = open_within(*root, way.folders, false);
        if (!holder || way.name.empty()) {
            continue;
        }
        // A listed "data.bin" may have left up to three files: itself, "data.bin.part" and
        // "data.bin.part.chunks". Each is looked up on its own, and a folder or link of that name
        // stays.
        for (const char* suffix : {"", ".part", ".part.chunks"}) {
            const std::string candidate = way.name + suffix;
            auto found = holder->entry(candidate);
            if (!found || !*found || (*found)->kind != EntryKind::File) {
                continue;
            }
            if (auto removed = holder->remove_file(candidate);
                !removed && !is_missing(removed.error())) {
                return fail(fmt::format(fmt::runtime(texts::kCouldNotDelete),
                                        path_text(*joined) + suffix,
                                        os_error_text(removed.error())));
            }
        }
    }
    // Deepest first, because a folder can go only once its subfolders have: {a, b} must be tried
    // before {a}.
    std::ranges::stable_sort(noted,
                             [](const auto& a, const auto& b) { return a.size() > b.size(); });
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    for (const auto& way : noted) {
        // The folder above the one to remove. A noted way has at least one part, since depth stops
        // above 0, so end() - 1 and back() are valid.
        auto holder =
            open_within(*root, std::vector<std::string>(way.begin(), way.end() - 1), false);
        if (holder) {
            (void)holder->remove_dir(way.back());  // only an empty one goes
        }
    }
    (void)parent->remove_dir(name);
    return {};
}

Status discard_install(const InstallServices& s, std::string_view game) {
    auto pass = s.games.begin_job(game, GameAction::Control, std::nullopt, std::string(game),
                                  JobKind::Discard);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    // A recorded game has its files in use as an install, so only the pending entry is dropped and
    // nothing on disk is touched.
    if (pass->install_dir) {
        s.games.remove_pending(game);
        return {};
    }
    // Fetched before the entry is dropped, because its folder and paths are what the delete works
    // from.
    auto pending = s.games.pending_of(game);
    if (!pending) {
        return {};
    }
    s.games.remove_pending(game);
    return discard_partial_files(*pending);
}

}  // namespace tw
