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
#include "games/install/move_mark.hpp"
#include "games/install/move_note.hpp"
#include "games/install/remove_game.hpp"
#include "games/install/staging_rules.hpp"
#include "games/install_scans.hpp"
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

bool is_missing(const std::error_code& error) {
    return error == std::error_code(ENOENT, std::system_category());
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

// ---- The folders a note names, as they stand now ----

// A folder a note names, reached from "/" with no link at any level. Its parent that cannot be
// opened is unreachable (a drive not attached), except for a link on the way, which is a
// folder of another's and never entered.
struct NotedFolder {
    std::filesystem::path path;
    std::optional<FolderHandle> parent;
    std::error_code unreachable;         // set when the parent could not be opened but for a link
    bool present = false;                // something is at the name
    std::optional<FolderHandle> folder;  // the plain folder at the name, opened
};

NotedFolder reach(const std::filesystem::path& path) {
    NotedFolder out{path, std::nullopt, {}, false, std::nullopt};
    auto parent = FolderHandle::open(path.parent_path());
    if (!parent) {
        if (!is_link_refusal(parent.error())) {
            out.unreachable = parent.error();
        }
        out.present = true;  // whatever is there is not the note's to touch
        return out;
    }
    const auto entry = parent->entry(name_of(path));
    if (!entry) {
        out.unreachable = entry.error();
        out.present = true;
        out.parent = std::move(*parent);
        return out;
    }
    out.present = entry->has_value();
    if (out.present && (*entry)->kind == EntryKind::Directory && !(*entry)->mount_point) {
        if (auto folder = parent->child(name_of(path), false)) {
            out.folder = std::move(*folder);
        }
    }
    out.parent = std::move(*parent);
    return out;
}

bool is_unreachable(const NotedFolder& f) {
    return static_cast<bool>(f.unreachable);
}

bool is_absent(const NotedFolder& f) {
    return f.parent && !f.present;
}

bool has_mark(const NotedFolder& f, std::string_view token, MarkRole role) {
    return f.folder && holds_mark(*f.folder, token, role);
}

bool holds_nothing(const NotedFolder& f) {
    if (!f.folder) {
        return false;
    }
    auto entries = f.folder->entries();
    return entries && entries->empty();
}

// The folder's mark of this move goes; a mark of another move, or none, stays as it is.
void unmark(const NotedFolder& f, std::string_view token) {
    if (f.folder && (has_mark(f, token, MarkRole::Old) || has_mark(f, token, MarkRole::Copy))) {
        (void)remove_move_mark(*f.folder);
    }
}

// An empty folder the move made or emptied holds nothing to lose: it goes.
void remove_if_empty(const NotedFolder& f) {
    if (holds_nothing(f)) {
        (void)f.parent->remove_dir(name_of(f.path));
    }
}

// The move's copy at the name, emptied and removed through the handle that was checked, its mark
// last, so a removal that stops part-way leaves a folder the next one knows. Nothing at the name
// that is not that folder is touched.
Status remove_own_copy(const FolderHandle& parent, const std::filesystem::path& path,
                       std::string_view token) {
    const std::string name = name_of(path);
    auto folder = parent.child(name, false);
    if (!folder) {
        return is_missing(folder.error()) ? Status{} : fail(os_error_text(folder.error()));
    }
    if (!holds_mark(*folder, token, MarkRole::Copy)) {
        return {};
    }
    const auto identity = folder->identity();
    if (auto emptied = remove_contents(*folder, {std::string(kMoveMarkName)}); !emptied) {
        return fail(os_error_text(emptied.error()));
    }
    // The folder emptied is the one still at the name: only then does the name go.
    if (auto now = parent.entry_identity(name);
        identity && now && *now && (*now)->same_file(*identity)) {
        if (auto removed = parent.remove_dir(name); !removed && !is_missing(removed.error())) {
            return fail(os_error_text(removed.error()));
        }
    }
    return {};
}

// What a note's tidying up could not do yet: the folder it waits for, and why.
struct Waiting {
    std::filesystem::path folder;
    std::string why;
};

Waiting waiting_for(const NotedFolder& f) {
    return Waiting{f.path, os_error_text(f.unreachable)};
}

// The old folder of a recorded move, deleted as the move deletes it: only a folder holding the
// move's mark of the folder it left, reached with no link at any level, no game's recorded
// folder nor around or inside one, not the launcher's own, looking like this game, with the copy
// looking like it too.
Status delete_moved_out(const InstallServices& s, const MoveNote& note) {
    for (const auto& [game, folder] : s.games.installs().load()) {
        if (nests_with(note.old_folder, folder)) {
            return refuse(texts::kDeleteRecorded);
        }
    }
    return delete_game_folder(s.folders, note.game, note.old_folder, note.old_folder, note.target,
                              nullptr, note.token);
}

// A recorded move's last steps: the old folder of a copy deleted (gone, or emptied by a delete
// that stopped, is done; one the delete refuses is left to the player, without its mark, and
// the player told where it is), then the recorded folder's mark.
std::optional<Waiting> finish_recorded(const InstallServices& s, const MoveNote& note) {
    if (note.copy) {
        const auto old = reach(note.old_folder);
        if (is_unreachable(old)) {
            return waiting_for(old);
        }
        if (holds_nothing(old)) {
            remove_if_empty(old);
        } else if (!is_absent(old)) {
            if (auto removed = delete_moved_out(s, note); !removed) {
                unmark(reach(note.old_folder), note.token);
                if (s.notice) {
                    s.notice(fmt::format(fmt::runtime(texts::kOldNotRemoved), removed.error(),
                                         path_text(note.old_folder)));
                }
            }
        }
    }
    if (!note.recorded) {
        const auto target = reach(note.target);
        if (is_unreachable(target)) {
            return waiting_for(target);
        }
        unmark(target, note.token);
    }
    return std::nullopt;
}

// A move that was not recorded, undone: its copies removed while the game stands elsewhere (at
// its recorded folder, or nowhere when it was uninstalled), an old folder renamed to the target
// renamed back, and the old folder's mark removed.
std::optional<Waiting> undo_unrecorded(const InstallServices& s, const MoveNote& note) {
    const auto recorded = s.games.installs().install_dir_of(note.game);
    const bool at_old = recorded && same_path(*recorded, note.old_folder);
    const auto old = reach(note.old_folder);
    const bool old_marked = has_mark(old, note.token, MarkRole::Old);
    // A copy may be all that is left of the game while its recorded folder is not there.
    const bool game_stands = !at_old || old.folder.has_value();
    std::optional<Waiting> waiting;
    const auto wait = [&waiting](Waiting why) {
        if (!waiting) {
            waiting = std::move(why);  // the first folder waited for is the one the player hears of
        }
    };
    if (note.copy) {
        const auto hidden = note.target.parent_path() / move_copy_name(note.target);
        for (const auto& path : {hidden, note.target}) {
            const auto copy = reach(path);
            if (is_unreachable(copy)) {
                wait(waiting_for(copy));
            } else if (has_mark(copy, note.token, MarkRole::Copy)) {
                if (!game_stands) {
                    wait(Waiting{note.old_folder, std::string(texts::kOldMissing)});
                } else if (auto removed = remove_own_copy(*copy.parent, path, note.token);
                           !removed) {
                    wait(Waiting{path, removed.error()});
                }
            } else {
                remove_if_empty(copy);
            }
        }
    }
    if (!old_marked) {
        const auto target = reach(note.target);
        if (has_mark(target, note.token, MarkRole::Old)) {
            if (!at_old) {
                unmark(target, note.token);  // the game lives elsewhere: the folder is the player's
            } else if (!is_absent(old)) {
                wait(Waiting{note.old_folder, std::string(texts::kOldTaken)});
            } else if (auto back = target.parent->move_to(name_of(note.target), *old.parent,
                                                          name_of(note.old_folder));
                       !back) {
                wait(Waiting{note.target, os_error_text(back.error())});
            } else {
                unmark(reach(note.old_folder), note.token);
            }
        } else if (is_unreachable(target) && at_old && is_absent(old)) {
            wait(waiting_for(target));  // the game may be there
        }
    } else if (!waiting) {
        unmark(old, note.token);
    }
    return waiting;
}

bool recorded_at_target(const InstallServices& s, const MoveNote& note) {
    if (note.recorded) {
        return true;
    }
    const auto recorded = s.games.installs().install_dir_of(note.game);
    if (!recorded || !same_path(*recorded, note.target)) {
        return false;
    }
    const auto target = reach(note.target);
    return has_mark(target, note.token, MarkRole::Old) ||
           has_mark(target, note.token, MarkRole::Copy);
}

// The player hears once, with the folder's path, that a move's leftovers wait.
void tell_once(const InstallServices& s, MoveNote& note, const Waiting& waiting) {
    if (note.told) {
        return;
    }
    note.told = true;
    if (s.notice) {
        s.notice(fmt::format(fmt::runtime(texts::kLeftoverWaits), path_text(waiting.folder),
                             waiting.why));
    }
}

enum class Then { Stays, GameLeaves };

// A note's move brought to an end from what its marks show: a recorded one finished, any other
// undone; then the note goes. What cannot be done yet (a drive not attached, a path taken) keeps
// the note, and nothing is deleted for it. When the game is about to leave its recorded folder
// (a move elsewhere, an uninstall), nothing of this move may travel with it: the recorded
// folder's mark goes, and the note is kept as a leftover, which no move of the game replaces.
Status settle(const InstallServices& s, MoveNote note, const std::filesystem::path& note_file,
              Then then) {
    const bool recorded = recorded_at_target(s, note);
    const auto waiting = recorded ? finish_recorded(s, note) : undo_unrecorded(s, note);
    if (!waiting) {
        return remove_move_note(note_file);
    }
    tell_once(s, note, *waiting);
    const auto& installs = s.games.installs().path();
    if (then == Then::Stays || !installs ||
        note_file == leftover_note_file(*installs, note.token)) {
        return write_move_note(note_file, note);
    }
    if (recorded) {
        note.recorded = true;
        unmark(reach(note.target), note.token);
    } else {
        unmark(reach(note.old_folder), note.token);
    }
    if (auto kept = write_move_note(leftover_note_file(*installs, note.token), note); !kept) {
        return kept;
    }
    return remove_move_note(note_file);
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

// The copy's files on its disk before anything relies on them: a power loss or an unplugged
// drive after the record must not leave it naming a copy whose data never reached the disk.
Status flush_copy(const FolderHandle& parent, const std::filesystem::path& folder) {
    auto handle = parent.child(name_of(folder), false);
    if (!handle) {
        return fail(could_not_open(folder, handle.error()));
    }
    if (auto flushed = handle->sync_file_system(); !flushed) {
        return fail(fmt::format(fmt::runtime(texts::kCouldNotWrite), path_text(folder),
                                os_error_text(flushed.error())));
    }
    return {};
}

// What stands at the new folder's name: nothing (or an empty folder), the move's copy or its old
// folder renamed there (each known by the note's mark), or content of another's.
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
    auto folder = m.new_parent.child(name, false);
    if (!folder) {
        return AtTarget::Other;
    }
    if (note && holds_mark(*folder, note->token, MarkRole::Copy)) {
        return AtTarget::OwnCopy;
    }
    if (note && holds_mark(*folder, note->token, MarkRole::Old)) {
        return AtTarget::RenamedOld;
    }
    auto entries = folder->entries();
    return entries && entries->empty() ? AtTarget::Nothing : AtTarget::Other;
}

bool is_same_folder(const FolderHandle& old_parent, const FolderHandle& new_parent,
                    const MovePlan& plan) {
    auto old_one = old_parent.entry_identity(name_of(plan.old_folder));
    auto new_one = new_parent.entry_identity(name_of(plan.new_folder));
    return old_one && new_one && *old_one && *new_one && (*old_one)->same_file(**new_one);
}

// The old folder's mark goes, then the note: nothing of the move is left, the old folder kept.
void drop_move(const MoveRun& m, const MoveNote& note) {
    if (auto old = m.old_parent.child(name_of(m.plan.old_folder), false);
        old && holds_mark(*old, note.token, MarkRole::Old)) {
        (void)remove_move_mark(*old);
    }
    (void)remove_move_note(m.note_file);
}

// The target recorded, then the move finished as a start would finish it. A step that cannot be
// done now keeps the note for the next start, and the move stands done.
Status record_and_finish(const MoveRun& m, const MoveNote& note) {
    if (auto recorded = m.s.games.installs().record(m.r.game, m.plan.new_folder); !recorded) {
        return recorded;
    }
    tell_step(m.s, "recorded");
    (void)settle(m.s, note, m.note_file, Then::Stays);
    return {};
}

// The old folder renamed to the new folder's name, the record still naming the old one: verified
// and repaired there, then recorded. A repair that fails puts the folder back under the old
// name, so the old folder is the one kept and recorded; where that cannot be done it stays, and
// the next start puts it back by the note.
Status finish_renamed(const MoveRun& m, const MoveNote& note) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
    if (repaired) {
        // The rename stored in both folders' entries before the record relies on it.
        (void)new_parent.sync();
        (void)old_parent.sync();
        if (auto recorded = s.games.installs().record(r.game, plan.new_folder); !recorded) {
            if (new_parent.move_to(name_of(plan.new_folder), old_parent,
                                   name_of(plan.old_folder))) {
                drop_move(m, note);
            }
            return recorded;
        }
        tell_step(s, "recorded");
        (void)settle(s, note, note_file, Then::Stays);
        return {};
    }
    if (!new_parent.move_to(name_of(plan.new_folder), old_parent, name_of(plan.old_folder))) {
        return fail(std::move(repaired.error()));
    }
    drop_move(m, note);
    return fail(kept_old(repaired.error()));
}

// The hidden folder's name freed for a new copy: a copy of an earlier move (it holds a copy's
// mark) or an empty folder goes; anything else is the player's, and the move is refused naming
// it.
Status clear_hidden(const MoveRun& m, const std::filesystem::path& hidden_path) {
    const auto hidden = reach(hidden_path);
    if (is_absent(hidden)) {
        return {};
    }
    if (hidden.folder) {
        if (const auto mark = read_move_mark(*hidden.folder);
            mark && mark->role == MarkRole::Copy) {
            if (auto removed = remove_own_copy(m.new_parent, hidden_path, mark->token); !removed) {
                return removed;
            }
            if (is_absent(reach(hidden_path))) {
                return {};
            }
        } else if (holds_nothing(hidden)) {
            if (m.new_parent.remove_dir(name_of(hidden_path))) {
                return {};
            }
        }
    }
    return fail(fmt::format(fmt::runtime(texts::kHiddenInTheWay), path_text(hidden_path)));
}

// The hidden folder made beside the target for the copy, with the note saying the move copies
// and the copy's mark in it.
Result<FolderHandle> make_copy_folder(const MoveRun& m, MoveNote& note,
                                      const std::filesystem::path& hidden_path) {
    note.copy = true;
    if (auto noted = write_move_note(m.note_file, note); !noted) {
        return fail(noted.error());
    }
    if (auto cleared = clear_hidden(m, hidden_path); !cleared) {
        return fail(cleared.error());
    }
    auto copy = m.new_parent.new_child(name_of(hidden_path));
    if (!copy) {
        return fail(fmt::format(fmt::runtime(texts::kCouldNotCreate), path_text(hidden_path),
                                os_error_text(copy.error())));
    }
    if (auto marked = write_move_mark(*copy, hidden_path, MarkRole::Copy, note.token); !marked) {
        (void)copy->remove_file(kMoveMarkName);
        (void)m.new_parent.remove_dir(name_of(hidden_path));  // made now, and empty again
        return fail(marked.error());
    }
    return std::move(*copy);
}

// The hidden folder of a copy under way, as an earlier run of this move left it.
Result<FolderHandle> open_copy_folder(const MoveRun& m, const std::filesystem::path& hidden_path) {
    auto copy = m.new_parent.child(name_of(hidden_path), false);
    if (!copy) {
        return fail(could_not_open(hidden_path, copy.error()));
    }
    return std::move(*copy);
}

// The copy fills the hidden folder it makes beside the target, which holds the copy's mark, and
// takes the new folder's name only once every listed file in it is verified and on its disk. A
// copy that stops (paused or failed) is removed with the note; a verify or repair that stops
// keeps both for the next run of this move, which goes on in the same folder.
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
    Result<FolderHandle> copy =
        resume ? open_copy_folder(m, hidden_path) : make_copy_folder(m, note, hidden_path);
    if (!copy) {
        if (!resume) {
            drop_move(m, note);
        }
        return fail(kept_old(copy.error()));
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
        (void)remove_own_copy(new_parent, hidden_path, note.token);
        drop_move(m, note);
        return fail(kept_old(copied.error()));
    }
    tell_step(s, "copied");
    if (auto repaired = verify_and_repair(s, r, new_parent, hidden_path, pause); !repaired) {
        return fail(kept_old(repaired.error()));
    }
    tell_step(s, "verified");
    if (auto flushed = flush_copy(new_parent, hidden_path); !flushed) {
        return fail(kept_old(flushed.error()));
    }
    if (auto placed = new_parent.move_to(hidden, new_parent, name_of(plan.new_folder)); !placed) {
        return fail(kept_old(os_error_text(placed.error())));
    }
    (void)new_parent.sync();
    tell_step(s, "placed");
    return record_and_finish(m, note);
}

// A fresh move: its note, then the old folder's mark, both before the first change; then a
// rename where the system can, and a copy where it cannot.
Status start_move(const MoveRun& m) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    auto old_folder = old_parent.child(name_of(plan.old_folder), false);
    if (!old_folder) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    auto token = new_move_token();
    if (!token) {
        return fail(kept_old(token.error()));
    }
    const MoveNote note{r.game, *token, plan.old_folder, plan.new_folder, false, false, false};
    if (auto noted = write_move_note(note_file, note); !noted) {
        return fail(kept_old(noted.error()));
    }
    if (auto marked = write_move_mark(*old_folder, plan.old_folder, MarkRole::Old, note.token);
        !marked) {
        (void)old_folder->remove_file(kMoveMarkName);
        (void)remove_move_note(note_file);
        return fail(kept_old(marked.error()));
    }
    tell_step(s, "noted");
    // An empty folder in the way is removed so that a rename can make it.
    (void)new_parent.remove_dir(name_of(plan.new_folder));
    if (old_parent.move_to(name_of(plan.old_folder), new_parent, name_of(plan.new_folder))) {
        tell_step(s, "placed");
        return finish_renamed(m, note);
    }
    return move_by_copy(m, note, false);
}

// From what stands at the new folder's name and what the note of a move there says of it: the
// move's own copy or its renamed old folder finished, a refusal, a copy under way gone on with,
// or, once any other note is settled, a fresh move.
Status move_between(const MoveRun& m, std::optional<MoveNote> note, bool old_exists) {
    const auto& [s, r, plan, old_parent, new_parent, pause, note_file] = m;
    if (is_same_folder(old_parent, new_parent, plan)) {
        return fail(kept_old(std::string(texts::kNested)));  // one folder mounted at the other
    }
    auto old_folder = old_parent.child(name_of(plan.old_folder), false);
    const bool old_marked =
        note && old_folder && holds_mark(*old_folder, note->token, MarkRole::Old);
    switch (look_at_target(m, note)) {
        case AtTarget::OwnCopy:
            if (!old_marked) {
                return fail(
                    kept_old(std::string(old_exists ? texts::kNotEmpty : texts::kOldMissing)));
            }
            if (auto repaired = verify_and_repair(s, r, new_parent, plan.new_folder, pause);
                !repaired) {
                return fail(kept_old(repaired.error()));
            }
            if (auto flushed = flush_copy(new_parent, plan.new_folder); !flushed) {
                return fail(kept_old(flushed.error()));
            }
            return record_and_finish(m, *note);
        case AtTarget::RenamedOld:
            if (old_exists) {
                return fail(kept_old(std::string(texts::kNotEmpty)));
            }
            return finish_renamed(m, *note);
        case AtTarget::Other:
            return fail(kept_old(std::string(old_exists ? texts::kNotEmpty : texts::kOldMissing)));
        case AtTarget::Nothing:
            break;
    }
    if (!old_exists || !old_folder) {
        return fail(kept_old(std::string(texts::kOldMissing)));
    }
    if (note && old_marked && note->copy) {
        const auto hidden = reach(plan.new_folder.parent_path() / move_copy_name(plan.new_folder));
        if (has_mark(hidden, note->token, MarkRole::Copy)) {
            return move_by_copy(m, *note, true);
        }
    }
    if (note) {
        if (auto settled = settle(s, *note, note_file, Then::GameLeaves); !settled) {
            return fail(kept_old(settled.error()));
        }
    }
    return start_move(m);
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
    if (free && *free < listed && !on_one_file_system(old_folder, *new_folder).value_or(false)) {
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
    if (note && (!same_path(note->target, plan.new_folder) || recorded_at_target(s, *note))) {
        if (auto settled = settle(s, *note, *note_file, Then::GameLeaves); !settled) {
            return fail(kept_old(settled.error()));
        }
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

Status settle_move_of(const InstallServices& s, std::string_view game) {
    auto note_file = note_file_of(s, game);
    if (!note_file) {
        return {};
    }
    if (auto note = note_of(*note_file, game)) {
        return settle(s, *note, *note_file, Then::GameLeaves);
    }
    return {};
}

void finish_interrupted_moves(const InstallServices& s) {
    const auto& installs = s.games.installs().path();
    if (!installs) {
        return;
    }
    for (const auto& note_file : move_note_files(*installs)) {
        auto note = read_move_note(note_file);
        if (!note) {
            continue;  // names nothing: nothing is taken for the launcher's by it
        }
        // A job of the game's own, so nothing else changes its folders meanwhile; the game need
        // not be recorded (an uninstall may have left a note's leftovers). A game busy then keeps
        // its note for the next start.
        auto pass = s.games.begin_job(note->game, GameAction::Control, std::nullopt, note->game,
                                      JobKind::Move);
        if (!pass) {
            continue;
        }
        (void)settle(s, *note, note_file, Then::Stays);
    }
}

}  // namespace tw
