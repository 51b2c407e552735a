#include "games/install/move_game.hpp"

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/file_url.hpp"
#include "download/sync_build_files.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_rules.hpp"
#include "games/game_guard.hpp"
#include "games/install/copy_tree.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/remove_game.hpp"
#include "games/install/staging_rules.hpp"
#include "games/install_scans.hpp"
#include "platform/file_system_id.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
namespace {

namespace texts = install_texts;

std::string inside_key(const std::filesystem::path& path) {
    std::string text = path_text(path);
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string name_of(const std::filesystem::path& path) {
    return path_text(path.filename());
}

// The step's error as the move answers it: "paused" alone, else with the note that nothing was
// lost.
std::string kept_old(const std::string& error) {
    if (error == texts::kPaused) {
        return error;
    }
    return fmt::format(fmt::runtime(texts::kOldKept), error);
}

Status refuse(std::string_view text) {
    return fail(std::string(text));
}

std::string could_not_open(const std::filesystem::path& folder, const std::error_code& error) {
    return fmt::format("Could not open {}: {}", path_text(folder), os_error_text(error));
}

bool is_link_refusal(const std::error_code& error) {
    return error == std::error_code(ELOOP, std::system_category());
}

// Through the new folder's parent as opened for the move, never the path again.
Status verify_and_repair(const InstallServices& s, const MoveRequest& r, const FolderHandle& parent,
                         const std::filesystem::path& folder, std::atomic<bool>& pause) {
    auto handle = parent.child(name_of(folder), false);
    if (!handle) {
        return fail(could_not_open(folder, handle.error()));
    }
    const RunServices run = run_services(s);
    const ProgressTarget progress{s.events, r.game, std::nullopt};
    auto synced = sync_build_files_in(*handle, folder, r.files,
                                      DownloadSource{r.base_url, base_game_id(r.game), r.version},
                                      folder, pause, run, progress, 0, false, EngineSettings{},
                                      verifying_reporter(s.events, r.game));
    if (!synced) {
        return fail(std::move(synced.error()));
    }
    return {};
}

// What stands at the new folder's name: the launcher's own copy from an earlier run of this move
// (it holds the game, which the record still places at the old folder), nothing, or something
// else.
enum class AtTarget { Nothing, Game, Other };

AtTarget look_at_target(std::string_view game, const FolderHandle& new_parent,
                        const std::filesystem::path& folder) {
    auto entry = new_parent.entry(name_of(folder));
    if (!entry || !*entry) {
        return entry ? AtTarget::Nothing : AtTarget::Other;
    }
    if ((*entry)->kind != EntryKind::Directory || (*entry)->mount_point) {
        return AtTarget::Other;
    }
    auto listed = new_parent.child(name_of(folder), false);
    if (!listed) {
        return AtTarget::Other;
    }
    if (auto entries = listed->entries(); entries && entries->empty()) {
        return AtTarget::Nothing;
    }
    return install_looks_valid(game, *listed) ? AtTarget::Game : AtTarget::Other;
}

bool is_same_folder(const FolderHandle& old_parent, const FolderHandle& new_parent,
                    const MovePlan& plan) {
    auto old_one = old_parent.entry_identity(name_of(plan.old_folder));
    auto new_one = new_parent.entry_identity(name_of(plan.new_folder));
    return old_one && new_one && *old_one && *new_one && (*old_one)->same_file(**new_one);
}

// The files carry the new folder's name and the record still names the old one: verified and
// repaired there, then recorded. A repair that fails puts them back under the old name, so the
// old folder is the one kept and recorded; where that cannot be done they stay, and the next run
// of the move finds them.
Status finish_renamed(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                      const FolderHandle& old_parent, const FolderHandle& new_parent,
                      std::atomic<bool>& pause) {
    auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
    if (repaired) {
        auto recorded = s.games.installs().record(r.game, plan.new_folder);
        if (!recorded) {
            (void)new_parent.move_to(name_of(plan.new_folder), old_parent,
                                     name_of(plan.old_folder));
        }
        return recorded;
    }
    if (!new_parent.move_to(name_of(plan.new_folder), old_parent, name_of(plan.old_folder))) {
        return fail(std::move(repaired.error()));
    }
    return fail(kept_old(repaired.error()));
}

// A verified copy under the new folder's name: recorded, and only then the old folder deleted.
Status finish_copied(const InstallServices& s, const MoveRequest& r, const MovePlan& plan) {
    if (auto recorded = s.games.installs().record(r.game, plan.new_folder); !recorded) {
        return recorded;
    }
    if (auto removed = delete_game_folder(s.folders, r.game, plan.old_folder, plan.old_folder,
                                          plan.new_folder);
        !removed && s.notice) {
        s.notice(fmt::format(fmt::runtime(texts::kOldNotRemoved), removed.error(),
                             path_text(plan.old_folder)));
    }
    return {};
}

// The copy fills the hidden sibling and takes the new folder's name only once every listed file
// in it is verified, so a stop at any step leaves either that sibling, which the next run
// finishes, or a complete copy at the new folder. A pause keeps the sibling for that run; a copy
// that fails removes it.
Status move_by_copy(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                    const FolderHandle& old_parent, const FolderHandle& new_parent,
                    std::atomic<bool>& pause) {
    auto old_folder = old_parent.child(name_of(plan.old_folder), false);
    if (!old_folder) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    const std::string hidden = move_copy_name(plan.new_folder);
    const auto hidden_path = plan.new_folder.parent_path() / hidden;
    if (auto left = new_parent.entry(hidden);
        left && *left && ((*left)->kind != EntryKind::Directory || (*left)->mount_point)) {
        (void)remove_tree(new_parent, hidden);  // not a copy of ours: a link is removed alone
    }
    CopyRun run{pause, folder_size(*old_folder), 0, nullptr, std::nullopt};
    if (auto own = old_parent.entry(name_of(plan.old_folder)); own && *own) {
        run.mode = (*own)->mode;
    }
    run.progress = [&s, &r](std::uint64_t copied, std::uint64_t total) {
        try {
            emit_install_progress(s.events, InstallProgress{r.game, "copying", copied, total, 0});
        } catch (...) {
            // Progress that cannot be shown does not stop the copy.
        }
    };
    if (auto copied = copy_tree(*old_folder, plan.old_folder, new_parent, hidden, hidden_path, run);
        !copied) {
        if (copied.error() != texts::kPaused) {
            (void)remove_tree(new_parent, hidden);
        }
        return fail(kept_old(copied.error()));
    }
    if (auto repaired = verify_and_repair(s, r, new_parent, hidden_path, pause); !repaired) {
        return fail(kept_old(repaired.error()));
    }
    if (auto placed = new_parent.move_to(hidden, new_parent, name_of(plan.new_folder)); !placed) {
        return fail(kept_old(os_error_text(placed.error())));
    }
    tell_step(s, "placed");
    return finish_copied(s, r, plan);
}

// The game already at the new folder, put there by an earlier run of this move that stopped
// before it recorded it: by a rename (the old folder is gone) or by a copy (both are there).
Status finish_earlier_move(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                           const FolderHandle& old_parent, const FolderHandle& new_parent,
                           std::atomic<bool>& pause, bool old_exists) {
    if (!old_exists) {
        return finish_renamed(s, r, plan, old_parent, new_parent, pause);
    }
    (void)remove_tree(new_parent, move_copy_name(plan.new_folder));
    if (auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause); !repaired) {
        return fail(kept_old(repaired.error()));
    }
    return finish_copied(s, r, plan);
}

// From what stands at the new folder's name: an earlier run's copy finished, a refusal, or the
// move itself, by a rename where the system can and by a copy where it cannot.
Status move_between(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                    const FolderHandle& old_parent, const FolderHandle& new_parent,
                    std::atomic<bool>& pause, bool old_exists) {
    if (is_same_folder(old_parent, new_parent, plan)) {
        return fail(kept_old(std::string(texts::kNested)));  // one folder mounted at the other
    }
    switch (look_at_target(r.game, new_parent, plan.new_folder)) {
        case AtTarget::Game:
            return finish_earlier_move(s, r, plan, old_parent, new_parent, pause, old_exists);
        case AtTarget::Other:
            return fail(kept_old(std::string(old_exists ? texts::kNotEmpty : texts::kOldMissing)));
        case AtTarget::Nothing:
            break;
    }
    if (!old_exists) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    // An empty folder in the way is removed so that a rename can make it.
    (void)new_parent.remove_dir(name_of(plan.new_folder));
    if (old_parent.move_to(name_of(plan.old_folder), new_parent, name_of(plan.new_folder))) {
        (void)remove_tree(new_parent, move_copy_name(plan.new_folder));
        tell_step(s, "placed");
        return finish_renamed(s, r, plan, old_parent, new_parent, pause);
    }
    return move_by_copy(s, r, plan, old_parent, new_parent, pause);
}

}  // namespace

std::string move_copy_name(const std::filesystem::path& new_folder) {
    return "." + name_of(new_folder) + ".tarnwick-move";
}

bool is_inside(const std::filesystem::path& parent, const std::filesystem::path& path) {
    const std::string key = inside_key(parent);
    return inside_key(path) == key ||
           (path.has_relative_path() && inside_key(path.parent_path()) == key);
}

Result<MovePlan> plan_move(const InstallServices& s, const MoveRequest& r) {
    auto guard = check_game(s.games, r.game, GameAction::Move, r.to);
    if (!guard) {
        return fail(std::move(guard.error()));
    }
    const std::filesystem::path old_folder = **guard;
    if (!refuse_links(s.folders, old_folder)) {
        return fail(std::string(texts::kOldIsLink));
    }
    auto new_folder = check_install_folder(s.folders, s.games.folders_in_use(), r.game, r.to);
    if (!new_folder) {
        return fail(std::move(new_folder.error()));
    }
    const auto chosen = s.games.take_chosen_folder();
    if (!chosen) {
        return fail(std::string(texts::kChooseAgain));
    }
    if (!is_inside(*chosen, *new_folder)) {
        return fail(std::string(texts::kNotChosen));
    }
    if (auto listed = refuse_staging_entries(r.files); !listed) {
        return fail(std::move(listed.error()));
    }
    std::uint64_t listed = 0;
    for (const auto& file : r.files) {
        listed += file.size;
    }
    const auto free = free_bytes_at(s.folders, *new_folder);
    const auto target_side = nearest_existing(*new_folder);
    const auto old_fs = file_system_id(old_folder);
    const auto new_fs = target_side ? file_system_id(*target_side) : std::nullopt;
    const bool same_file_system = old_fs && new_fs && *old_fs == *new_fs;
    if (free && *free < listed && !same_file_system) {
        return fail(std::string(texts::kNoSpace));
    }
    return MovePlan{old_folder, *new_folder};
}

Status run_move(const InstallServices& s, const MoveRequest& r, const MovePlan& plan) {
    auto pass = s.games.begin_job(r.game, GameAction::Move, r.to, r.game, JobKind::Move);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    if (pass->install_dir && !same_path(*pass->install_dir, plan.old_folder)) {
        return refuse(kBusy);  // another move finished in between
    }
    std::atomic<bool>& pause = *pass->job.flag();
    // Both parents are opened once with no link at any level; every step below goes through them.
    auto old_parent = FolderHandle::open(plan.old_folder.parent_path());
    if (!old_parent) {
        return is_link_refusal(old_parent.error())
                   ? refuse(texts::kOldIsLink)
                   : fail(kept_old(std::string(texts::kOldMissing)));
    }
    const auto old_entry = old_parent->entry(name_of(plan.old_folder));
    if (!old_entry) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    // A missing old folder may be one an earlier run of this move renamed: the target tells.
    const bool old_exists = old_entry->has_value();
    if (old_exists && ((*old_entry)->kind == EntryKind::Link || (*old_entry)->mount_point)) {
        return refuse(texts::kOldIsLink);
    }
    if (old_exists && (*old_entry)->kind != EntryKind::Directory) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if (same_path(plan.old_folder, plan.new_folder)) {
        // Recorded there by an earlier run of this move, which stopped while it deleted the old
        // folder: what is left is the check.
        if (!old_exists) {
            return fail(std::string(texts::kOldMissing));
        }
        return verify_and_repair(s, r, *old_parent, plan.new_folder, pause);
    }
    if (nests_with(plan.old_folder, plan.new_folder)) {
        return fail(kept_old(std::string(texts::kNested)));
    }
    auto new_parent = create_install_folder(s.folders, plan.new_folder.parent_path());
    if (!new_parent) {
        return fail(kept_old(new_parent.error()));
    }
    return move_between(s, r, plan, *old_parent, *new_parent, pause, old_exists);
}

}  // namespace tw
