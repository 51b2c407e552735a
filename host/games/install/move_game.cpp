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

// The new folder must be absent or empty; an empty one is removed so a rename can make it.
Status clear_new_folder(const FolderHandle& parent, const std::string& name) {
    auto entry = parent.entry(name);
    if (!entry || !*entry) {
        return {};
    }
    if ((*entry)->kind != EntryKind::Directory || (*entry)->mount_point) {
        return refuse(texts::kNotEmpty);
    }
    auto listed = parent.child(name, false);
    if (!listed) {
        return refuse(texts::kNotEmpty);
    }
    auto entries = listed->entries();
    if (!entries || !entries->empty()) {
        return refuse(texts::kNotEmpty);
    }
    (void)parent.remove_dir(name);
    return {};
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

// A rename puts the files in the new folder at once, so the record follows at once; a repair that
// then fails puts both back, so the old folder is the one kept and recorded.
Status move_by_rename(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                      const FolderHandle& old_parent, const FolderHandle& new_parent,
                      std::atomic<bool>& pause) {
    if (auto recorded = s.games.installs().record(r.game, plan.new_folder); !recorded) {
        (void)new_parent.move_to(name_of(plan.new_folder), old_parent, name_of(plan.old_folder));
        return recorded;
    }
    auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
    if (repaired) {
        return {};
    }
    if (!new_parent.move_to(name_of(plan.new_folder), old_parent, name_of(plan.old_folder))) {
        return fail(std::move(repaired.error()));  // the files stay, and the record with them
    }
    (void)s.games.installs().record(r.game, plan.old_folder);
    return fail(kept_old(repaired.error()));
}

Status move_by_copy(const InstallServices& s, const MoveRequest& r, const MovePlan& plan,
                    const FolderHandle& old_parent, const FolderHandle& new_parent,
                    std::atomic<bool>& pause) {
    auto old_folder = old_parent.child(name_of(plan.old_folder), false);
    if (!old_folder) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    const std::string hidden = move_copy_name(plan.new_folder);
    const auto hidden_path = plan.new_folder.parent_path() / hidden;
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
    auto copied = copy_tree(*old_folder, plan.old_folder, new_parent, hidden, hidden_path, run);
    if (copied) {
        if (auto placed = new_parent.move_to(hidden, new_parent, name_of(plan.new_folder));
            !placed) {
            copied = fail(os_error_text(placed.error()));
        }
    }
    if (!copied) {
        (void)remove_tree(new_parent, hidden);
        return fail(kept_old(copied.error()));
    }
    if (auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause); !repaired) {
        return fail(kept_old(repaired.error()));
    }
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
    if (!old_entry || !*old_entry) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if ((*old_entry)->kind == EntryKind::Link || (*old_entry)->mount_point) {
        return refuse(texts::kOldIsLink);
    }
    if ((*old_entry)->kind != EntryKind::Directory) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if (nests_with(plan.old_folder, plan.new_folder)) {
        return fail(kept_old(std::string(texts::kNested)));
    }
    const auto new_parent_path = plan.new_folder.parent_path();
    auto new_parent = create_install_folder(s.folders, new_parent_path);
    if (!new_parent) {
        return fail(kept_old(new_parent.error()));
    }
    // What a copy killed part-way left beside the target; otherwise every retry would stop at it.
    (void)remove_tree(*new_parent, move_copy_name(plan.new_folder));
    if (auto cleared = clear_new_folder(*new_parent, name_of(plan.new_folder)); !cleared) {
        return fail(kept_old(cleared.error()));
    }
    if (old_parent->move_to(name_of(plan.old_folder), *new_parent, name_of(plan.new_folder))) {
        return move_by_rename(s, r, plan, *old_parent, *new_parent, pause);
    }
    return move_by_copy(s, r, plan, *old_parent, *new_parent, pause);
}

}  // namespace tw
