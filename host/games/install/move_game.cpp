#include "games/install/move_game.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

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
#include "games/install/move_note.hpp"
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

// The plain folder (no link, no mount) at the name: which one it is; none when nothing like it is
// there.
std::optional<FileIdentity> folder_identity(const FolderHandle& parent, const std::string& name) {
    auto entry = parent.entry(name);
    if (!entry || !*entry || (*entry)->kind != EntryKind::Directory || (*entry)->mount_point) {
        return std::nullopt;
    }
    auto identity = parent.entry_identity(name);
    if (!identity || !*identity) {
        return std::nullopt;
    }
    return **identity;
}

// The same for a folder reached from "/" with no link at any level.
std::optional<FileIdentity> folder_identity(const std::filesystem::path& folder) {
    auto parent = FolderHandle::open(folder.parent_path());
    if (!parent) {
        return std::nullopt;
    }
    return folder_identity(*parent, name_of(folder));
}

bool is(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && a->same_file(*b);
}

Result<std::filesystem::path> note_file_of(const InstallServices& s, std::string_view game) {
    const auto& installs = s.games.installs().path();
    if (!installs) {
        return fail(installs.error());
    }
    return move_note_file(*installs, game);
}

// The game's note, when it is one of this game.
std::optional<MoveNote> note_of(const std::filesystem::path& file, std::string_view game) {
    auto note = read_move_note(file);
    if (!note || note->game != game) {
        return std::nullopt;
    }
    return note;
}

// The note's move was recorded: the record names its target, and the folder there is the one the
// move put there (its copy, or the old folder renamed).
bool move_recorded(const InstallServices& s, const MoveNote& note) {
    const auto recorded = s.games.installs().install_dir_of(note.game);
    return recorded && same_path(*recorded, note.target) &&
           is(folder_identity(note.target), note.copy ? note.copy : note.old_identity);
}

// A folder that the note names as the move's copy, emptied and removed through the handle that
// was checked: nothing at the name that is not that folder is touched.
void remove_own_copy(const FolderHandle& parent, const std::string& name,
                     const FileIdentity& copy) {
    auto folder = parent.child(name, false);
    if (!folder) {
        return;
    }
    if (auto identity = folder->identity(); !identity || !identity->same_file(copy)) {
        return;
    }
    if (!remove_contents(*folder)) {
        return;  // a mount beneath, or a file that cannot go: what is left stays where it is
    }
    if (is(folder_identity(parent, name), copy)) {
        (void)parent.remove_dir(name);  // only an empty folder goes
    }
}

// The old folder of a recorded move, deleted as the move deletes it: only the folder the note
// names by identity, reached with no link at any level, no game's recorded folder nor around or
// inside one, not the launcher's own, looking like this game, with the copy looking like it too.
// Gone already is done.
Status delete_moved_out(const InstallServices& s, const MoveNote& note) {
    auto parent = FolderHandle::open(note.old_folder.parent_path());
    if (!parent && parent.error() == std::error_code(ENOENT, std::system_category())) {
        return {};
    }
    if (parent) {
        if (auto entry = parent->entry(name_of(note.old_folder)); entry && !*entry) {
            return {};
        }
    }
    for (const auto& [game, folder] : s.games.installs().load()) {
        if (nests_with(note.old_folder, folder)) {
            return refuse(texts::kDeleteRecorded);
        }
    }
    return delete_game_folder(s.folders, note.game, note.old_folder, note.old_folder, note.target,
                              nullptr, note.old_identity);
}

// The move's last steps once the target is recorded: the old folder, then the note.
void finish_recorded(const InstallServices& s, const MoveNote& note,
                     const std::filesystem::path& note_file) {
    if (note.copy) {
        if (auto removed = delete_moved_out(s, note); !removed && s.notice) {
            s.notice(fmt::format(fmt::runtime(texts::kOldNotRemoved), removed.error(),
                                 path_text(note.old_folder)));
        }
    }
    (void)remove_move_note(note_file);
}

void settle(const InstallServices& s, const MoveNote& note,
            const std::filesystem::path& note_file) {
    if (move_recorded(s, note)) {
        finish_recorded(s, note, note_file);
        return;
    }
    // While the old folder stands as the note knows it, a copy holds nothing that is not in it.
    if (!is(folder_identity(note.old_folder), note.old_identity)) {
        return;
    }
    if (note.copy) {
        if (auto parent = FolderHandle::open(note.target.parent_path())) {
            const auto recorded = s.games.installs().load();
            for (const auto& name : {move_copy_name(note.target), name_of(note.target)}) {
                const auto folder = note.target.parent_path() / name;
                const bool in_use = std::ranges::any_of(
                    recorded, [&](const auto& entry) { return nests_with(folder, entry.second); });
                if (!in_use) {
                    remove_own_copy(*parent, name, *note.copy);
                }
            }
        }
    }
    (void)remove_move_note(note_file);
}

// One run of a move: the folders opened for it and the note it keeps.
struct MoveRun {
    const InstallServices& s;
    const MoveRequest& r;
    const MovePlan& plan;
    const FolderHandle& old_parent;
    const FolderHandle& new_parent;
    std::atomic<bool>& pause;
    std::filesystem::path note_file;
};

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

// What stands at the new folder's name: nothing (or an empty folder), the folder the note names
// as the move's copy, the old folder renamed there as the note knows it, or content of another's.
enum class AtTarget { Nothing, OwnCopy, RenamedOld, Other };

AtTarget look_at_target(const MoveRun& m, const std::optional<MoveNote>& note) {
    const std::string name = name_of(m.plan.new_folder);
    auto entry = m.new_parent.entry(name);
    if (!entry || !*entry) {
        return entry ? AtTarget::Nothing : AtTarget::Other;
    }
    if ((*entry)->kind != EntryKind::Directory || (*entry)->mount_point) {
        return AtTarget::Other;
    }
    const auto identity = folder_identity(m.new_parent, name);
    if (note && is(identity, note->copy)) {
        return AtTarget::OwnCopy;
    }
    if (note && is(identity, note->old_identity)) {
        return AtTarget::RenamedOld;
    }
    auto listed = m.new_parent.child(name, false);
    if (!listed) {
        return AtTarget::Other;
    }
    auto entries = listed->entries();
    return entries && entries->empty() ? AtTarget::Nothing : AtTarget::Other;
}

bool is_same_folder(const FolderHandle& old_parent, const FolderHandle& new_parent,
                    const MovePlan& plan) {
    auto old_one = old_parent.entry_identity(name_of(plan.old_folder));
    auto new_one = new_parent.entry_identity(name_of(plan.new_folder));
    return old_one && new_one && *old_one && *new_one && (*old_one)->same_file(**new_one);
}

// The old folder renamed to the new folder's name, the record still naming the old one: verified
// and repaired there, then recorded. A repair that fails puts the folder back under the old
// name, so the old folder is the one kept and recorded; where that cannot be done it stays, and
// the next run of the move finds it by the note.
Status finish_renamed(const MoveRun& m) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
    if (repaired) {
        if (auto recorded = s.games.installs().record(r.game, plan.new_folder); !recorded) {
            if (new_parent.move_to(name_of(plan.new_folder), old_parent,
                                   name_of(plan.old_folder))) {
                (void)remove_move_note(note_file);
            }
            return recorded;
        }
        tell_step(s, "recorded");
        (void)remove_move_note(note_file);
        return {};
    }
    if (!new_parent.move_to(name_of(plan.new_folder), old_parent, name_of(plan.old_folder))) {
        return fail(std::move(repaired.error()));
    }
    (void)remove_move_note(note_file);
    return fail(kept_old(repaired.error()));
}

// The verified copy under the new folder's name: recorded, and only then the old folder deleted
// and the note removed.
Status finish_copied(const MoveRun& m, const MoveNote& note) {
    if (auto recorded = m.s.games.installs().record(m.r.game, m.plan.new_folder); !recorded) {
        return recorded;
    }
    tell_step(m.s, "recorded");
    finish_recorded(m.s, note, m.note_file);
    return {};
}

// The copy fills the hidden folder it makes beside the target, which the note names by identity,
// and takes the new folder's name only once every listed file in it is verified. A copy that
// stops (paused or failed) is removed with the note; a verify or repair that stops keeps both for
// the next run of this move, which goes on in the same folder.
Status move_by_copy(const MoveRun& m, MoveNote note, bool resume) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    auto old_folder = old_parent.child(name_of(plan.old_folder), false);
    if (!old_folder) {
        if (!resume) {
            (void)remove_move_note(note_file);
        }
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    const std::string hidden = move_copy_name(plan.new_folder);
    const auto hidden_path = plan.new_folder.parent_path() / hidden;
    const auto could_not_create = [&](const std::error_code& error) {
        return fail(kept_old(fmt::format(fmt::runtime(texts::kCouldNotCreate),
                                         path_text(hidden_path), os_error_text(error))));
    };
    IoResult<FolderHandle> copy = resume ? new_parent.child(hidden, false) : [&] {
        // An empty folder of another's at the name holds nothing to lose; anything else stays
        // and the copy is not made.
        (void)new_parent.remove_dir(hidden);
        return new_parent.new_child(hidden);
    }();
    auto identity = copy ? copy->identity() : std::unexpected(copy.error());
    if (identity && resume && !identity->same_file(*note.copy)) {
        return could_not_create(std::error_code(EEXIST, std::system_category()));
    }
    if (!identity) {
        if (!resume) {
            (void)new_parent.remove_dir(hidden);  // made now, if it was, and still empty
            (void)remove_move_note(note_file);
        }
        return could_not_create(identity.error());
    }
    if (!resume) {
        note.copy = *identity;
        if (auto noted = write_move_note(note_file, note); !noted) {
            (void)new_parent.remove_dir(hidden);  // made now and still empty
            (void)remove_move_note(note_file);
            return fail(kept_old(noted.error()));
        }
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
    if (auto copied = copy_tree(*old_folder, plan.old_folder, *copy, hidden_path, run); !copied) {
        remove_own_copy(new_parent, hidden, *note.copy);
        (void)remove_move_note(note_file);
        return fail(kept_old(copied.error()));
    }
    if (auto repaired = verify_and_repair(s, r, new_parent, hidden_path, pause); !repaired) {
        return fail(kept_old(repaired.error()));
    }
    if (auto placed = new_parent.move_to(hidden, new_parent, name_of(plan.new_folder)); !placed) {
        return fail(kept_old(os_error_text(placed.error())));
    }
    tell_step(s, "placed");
    return finish_copied(m, note);
}

// From what stands at the new folder's name and what the note says of it: the move's own copy
// or its renamed old folder finished, a refusal, a copy under way gone on with, or the move
// itself, by a rename where the system can and by a copy where it cannot.
Status move_between(const MoveRun& m, std::optional<MoveNote> note, bool old_exists) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    if (is_same_folder(old_parent, new_parent, plan)) {
        return fail(kept_old(std::string(texts::kNested)));  // one folder mounted at the other
    }
    const auto old_identity = folder_identity(old_parent, name_of(plan.old_folder));
    const bool old_as_noted = note && is(old_identity, note->old_identity);
    switch (look_at_target(m, note)) {
        case AtTarget::OwnCopy:
            if (!old_as_noted) {
                return fail(
                    kept_old(std::string(old_exists ? texts::kNotEmpty : texts::kOldMissing)));
            }
            if (auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
                !repaired) {
                return fail(kept_old(repaired.error()));
            }
            return finish_copied(m, *note);
        case AtTarget::RenamedOld:
            if (old_exists) {
                return fail(kept_old(std::string(texts::kNotEmpty)));
            }
            return finish_renamed(m);
        case AtTarget::Other:
            return fail(kept_old(std::string(old_exists ? texts::kNotEmpty : texts::kOldMissing)));
        case AtTarget::Nothing:
            break;
    }
    if (!old_exists || !old_identity) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if (old_as_noted && note->copy &&
        is(folder_identity(new_parent, move_copy_name(plan.new_folder)), note->copy)) {
        return move_by_copy(m, *note, true);
    }
    const MoveNote fresh{r.game, plan.old_folder, *old_identity, plan.new_folder, std::nullopt};
    if (auto noted = write_move_note(note_file, fresh); !noted) {
        return fail(kept_old(noted.error()));
    }
    // An empty folder in the way is removed so that a rename can make it.
    (void)new_parent.remove_dir(name_of(plan.new_folder));
    if (old_parent.move_to(name_of(plan.old_folder), new_parent, name_of(plan.new_folder))) {
        tell_step(s, "placed");
        return finish_renamed(m);
    }
    return move_by_copy(m, fresh, false);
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
    auto note_file = note_file_of(s, r.game);
    if (!note_file) {
        return fail(kept_old(note_file.error()));
    }
    // A note of a move elsewhere, or of one already recorded, is settled first; what is left is
    // a note of an unfinished move to this folder.
    auto note = note_of(*note_file, r.game);
    if (note && (!same_path(note->target, plan.new_folder) || move_recorded(s, *note))) {
        settle(s, *note, *note_file);
        note = std::nullopt;
    }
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
    // A missing old folder may be one an earlier run of this move renamed: its note tells.
    const bool old_exists = old_entry->has_value();
    if (old_exists && ((*old_entry)->kind == EntryKind::Link || (*old_entry)->mount_point)) {
        return refuse(texts::kOldIsLink);
    }
    if (old_exists && (*old_entry)->kind != EntryKind::Directory) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if (same_path(plan.old_folder, plan.new_folder)) {
        // Recorded there by an earlier run of this move, whose note was settled above: what is
        // left is the check.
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
    const MoveRun run{s, r, plan, *old_parent, *new_parent, pause, *note_file};
    return move_between(run, std::move(note), old_exists);
}

void settle_move_of(const InstallServices& s, std::string_view game) {
    auto note_file = note_file_of(s, game);
    if (!note_file) {
        return;
    }
    if (auto note = note_of(*note_file, game)) {
        settle(s, *note, *note_file);
    }
}

void finish_interrupted_moves(const InstallServices& s) {
    const auto& installs = s.games.installs().path();
    if (!installs) {
        return;
    }
    for (const std::string& game : noted_games(*installs)) {
        // The guard of an uninstall: it deletes a game folder. Refused (busy, running, not
        // recorded), the note waits for the game's next move or uninstall.
        auto pass =
            s.games.begin_job(game, GameAction::Uninstall, std::nullopt, game, JobKind::Move);
        if (!pass) {
            continue;
        }
        const auto note_file = move_note_file(*installs, game);
        if (auto note = note_of(note_file, game); note && move_recorded(s, *note)) {
            finish_recorded(s, *note, note_file);
        }
    }
}

}  // namespace tw
