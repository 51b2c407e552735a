/*
 * Connects the install commands to the functions that do the work. A handler takes the decoded
 * arguments, and most pass them to a start function that checks the game guard, stops a job that
 * would be in the way, and moves slow work to a long run or a blocking task. The answer then goes
 * out through the reply, often from another thread, while pausing and registering answer within
 * the call itself. The handlers share one constant copy of the services, held by shared pointer so
 * that it lasts as long as any task or timer still needs it.
 */
#include "games/install/install_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/command_builder.hpp"
#include "command/command_table.hpp"
#include "common/utf8.hpp"
#include "folders/chosen_folder.hpp"
#include "games/file_list_codec.hpp"
#include "games/game_guard.hpp"
#include "games/install/apply_staged.hpp"
#include "games/install/existing_installs.hpp"
#include "games/install/install_game.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/move_game.hpp"
#include "games/install/remove_game.hpp"
#include "games/install/stage_game.hpp"

namespace tw {
namespace {

using Shared = std::shared_ptr<const InstallServices>;
using Files = std::vector<ManifestFile>;
using Sized = std::vector<SizedFile>;
using OptU64 = std::optional<std::uint64_t>;

// A byte count as the call's answer.
Answer answer_of(const Result<std::uint64_t>& result) {
    if (!result) {
        return fail(result.error());
    }
    Json out = Json::number_unsigned_t{0};
    out = result.value();
    return out;
}

// Runs `then` once the game's pre-release download, if one runs, has stopped; answers busy when
// it does not stop in time.
void after_stage_stops(const Shared& s, const std::string& game, Reply reply,
                       std::function<void(Reply)> then) {
    // The pre-release download runs under a key of its own, so stopping it leaves a job under the
    // plain game key alone.
    const std::string key = stage_job_key(game);
    // With no such job, `then` runs at once on the calling thread; otherwise it runs later, from
    // the wait. Callers must be ready for both.
    if (!s->games.job_flag(key)) {
        then(std::move(reply));
        return;
    }
    // The reply is copied into the callback because either branch may need it: the busy answer
    // here or the work that follows.
    pause_and_wait(*s, key, s->stop_tries, s->stop_poll,
                   [s, reply, then = std::move(then)](bool stopped) {
                       if (!stopped) {
                           reply(fail(std::string(kBusy)));
                           return;
                       }
                       then(reply);
                   });
}

// No guard is checked before the thread starts; install_game makes its own checks there, and their
// refusals come back as the answer.
void start_install(const Shared& s, Reply reply, InstallRequest request) {
    answer_from_long_run(
        s->tasks, "install " + request.game, std::move(reply),
        [s, request = std::move(request)] { return answer_of(install_game(*s, request)); });
}

// The guard comes first so that a refused uninstall does not pause the pre-release download. Only
// after that download has gone does the removal start, on a long run.
void start_uninstall(const Shared& s, Reply reply, const std::string& game) {
    if (auto guard = check_game(s->games, game, GameAction::Uninstall, std::nullopt); !guard) {
        reply(fail(std::move(guard.error())));
        return;
    }
    after_stage_stops(s, game, std::move(reply), [s, game](Reply next) {
        answer_from_long_run(s->tasks, "uninstall " + game, std::move(next),
                             [s, game] { return as_answer(uninstall_game(*s, game)); });
    });
}

// Waits on the plain game key, the one install_game holds its job under, and not on the
// pre-release key. The folder must not be cleared while that job may still write into it.
void start_discard(const Shared& s, Reply reply, const std::string& game) {
    if (auto guard = check_game(s->games, game, GameAction::Control, std::nullopt); !guard) {
        reply(fail(std::move(guard.error())));
        return;
    }
    // With the default settings of 150 looks 100 ms apart, the wait gives up after about 15
    // seconds and nothing is deleted.
    pause_and_wait(*s, game, s->stop_tries, s->stop_poll, [s, reply, game](bool stopped) {
        if (!stopped) {
            reply(fail(std::string(install_texts::kStillStopping)));
            return;
        }
        answer_from_long_run(s->tasks, "discard " + game, reply,
                             [s, game] { return as_answer(discard_install(*s, game)); });
    });
}

void start_move(const Shared& s, Reply reply, MoveRequest request) {
    // Held by shared pointer because the first thread, the wait and the second long run use the
    // same request; its file list is not copied for each.
    auto r = std::make_shared<const MoveRequest>(std::move(request));
    // The checks run on the move's own thread; the move itself follows there, or, when the
    // game's pre-release download writes into the folder that moves, once that has stopped.
    auto started = s->tasks.spawn_long("move " + r->game, [s, reply, r] {
        // Planning comes before the pre-release download is paused, so a move that is refused
        // leaves that download running.
        auto plan = plan_move(*s, *r);
        if (!plan) {
            reply(fail(std::move(plan.error())));
            return;
        }
        // With nothing to wait for, the move runs on this same thread and no second run is
        // started.
        if (!s->games.job_flag(stage_job_key(r->game))) {
            reply(as_answer(run_move(*s, *r, *plan)));
            return;
        }
        // The plan is captured by value because this thread's function returns while the wait goes
        // on, and its local plan is gone by then.
        after_stage_stops(s, r->game, reply, [s, r, plan = *plan](Reply next) {
            answer_from_long_run(s->tasks, "move " + r->game, std::move(next),
                                 [s, r, plan] { return as_answer(run_move(*s, *r, plan)); });
        });
    });
    // Covers only a thread that could not be started; once it runs, the function inside gives the
    // answer.
    if (!started) {
        reply(fail(std::move(started.error())));
    }
}

Json quick_check_json(const QuickCheckResult& result) {
    return Json{{"bad", result.bad}, {"bytes", result.bytes}};
}

// The command takes no folder from the caller: the one to check comes out of the guard's answer.
// It is copied into the task, since the guard ends with this function.
void start_quick_check(const Shared& s, Reply reply, const std::string& game, Sized files) {
    auto guard = check_game(s->games, game, GameAction::QuickCheck, std::nullopt);
    if (!guard) {
        reply(fail(std::move(guard.error())));
        return;
    }
    // Looking up every listed file can take long on a slow disk, so it is kept off the calling
    // thread.
    s->tasks.spawn_blocking([reply, folder = **guard, files = std::move(files)] {
        reply(quick_check_json(quick_check(folder, files)));
    });
}

// The guard and the check of the picked folder run on the calling thread, before any search. The
// search then starts from the path that check returned, not from the text the caller sent.
void start_locate(const Shared& s, Reply reply, const std::string& game, const std::string& dir,
                  Sized files) {
    if (auto guard = check_game(s->games, game, GameAction::Locate, dir); !guard) {
        reply(fail(std::move(guard.error())));
        return;
    }
    auto picked = check_chosen_folder(s->folders.roots, dir);
    if (!picked) {
        reply(fail(std::move(picked.error())));
        return;
    }
    s->tasks.spawn_blocking([s, reply, picked = *picked, files = std::move(files)]() {
        auto found = locate_game_files(picked, files);
        if (!found) {
            reply(fail(std::move(found.error())));
            return;
        }
        // The folder found may be the parent or a sub-folder of the picked one, so passing the
        // earlier check says nothing about it.
        auto checked = check_located(s->folders, found->dir);
        if (!checked) {
            reply(fail(std::move(checked.error())));
            return;
        }
        // Nothing is recorded here. The caller gets the folder with its count, for example 7
        // present of 10, and registering it is a separate command.
        reply(Json{{"dir", path_text(*checked)},
                   {"present", found->present},
                   {"total", static_cast<std::uint64_t>(files.size())}});
    });
}

}  // namespace

// The status tells only whether the run was started, not how the moves ended. The run owns its
// copy of the services, but the games, folders, tasks and events in it are references and must
// outlive the run.
Status start_finishing_moves(InstallServices services) {
    const Shared s = std::make_shared<const InstallServices>(std::move(services));
    return s->tasks.spawn_long("finish moves", [s] { finish_interrupted_moves(*s); });
}

// For each command the argument names, the template types and the handler's parameters must stand
// in the same order. Where neighbours share a type, as with the strings or the two file lists of
// "game_stage", a swap would compile and pass the wrong value.
void add_install_commands(CommandTable& table, InstallServices services) {
    const Shared s = std::make_shared<const InstallServices>(std::move(services));
    table.add(make_async_command<std::string, std::string, std::string, std::string, Files, OptU64,
                                 std::optional<bool>>(
        "game_install", {"game", "version", "baseUrl", "dir", "files", "limitKbps", "verifyOnly"},
        [s](Reply reply, std::string game, std::string version, std::string base_url,
            std::string dir, Files files, OptU64 limit, std::optional<bool> verify_only) {
            // A "verifyOnly" that is not given counts as false, so leaving it out means a real
            // install. The limit is passed on as it came and turned into a rate later.
            start_install(s, std::move(reply),
                          InstallRequest{std::move(game), std::move(version), std::move(base_url),
                                         std::move(dir), std::move(files), limit,
                                         verify_only.value_or(false)});
        }));
    table.add(make_async_command<std::string, std::string, std::string, Files, Files, OptU64>(
        "game_stage", {"game", "version", "dir", "files", "known", "limitKbps"},
        [s](Reply reply, std::string game, std::string version, std::string dir, Files files,
            Files known, OptU64 limit) {
            // Filled by position, so the members of the request must keep this order; "files" and
            // "known" have the same type.
            StageRequest request{std::move(game),  std::move(version), std::move(dir),
                                 std::move(files), std::move(known),   limit};
            answer_from_long_run(
                s->tasks, "stage " + request.game, std::move(reply),
                [s, request = std::move(request)] { return answer_of(stage_game(*s, request)); });
        }));
    // Answers as soon as the pause has been asked for. The download may still be running at that
    // moment, so work that needs it gone must wait as after_stage_stops does.
    table.add(make_command<std::string>(
        "game_stage_pause", RunsOn::Call, {"game"}, [s](std::string game) -> Status {
            if (auto guard = check_game(s->games, game, GameAction::Control, std::nullopt);
                !guard) {
                return fail(std::move(guard.error()));
            }
            s->games.pause_job(stage_job_key(game));
            return {};
        }));
    // Takes no base address and no speed limit, unlike "game_install".
    table.add(make_async_command<std::string, std::string, std::string, Files>(
        "game_apply_staged", {"game", "version", "dir", "files"},
        [s](Reply reply, std::string game, std::string version, std::string dir, Files files) {
            ApplyRequest request{std::move(game), std::move(version), std::move(dir),
                                 std::move(files)};
            answer_from_long_run(
                s->tasks, "apply " + request.game, std::move(reply),
                [s, request = std::move(request)] { return answer_of(apply_staged(*s, request)); });
        }));
    table.add(make_async_command<std::string>(
        "game_uninstall", {"game"},
        [s](Reply reply, std::string game) { start_uninstall(s, std::move(reply), game); }));
    table.add(make_async_command<std::string>(
        "game_discard_install", {"game"},
        [s](Reply reply, std::string game) { start_discard(s, std::move(reply), game); }));
    table.add(make_async_command<std::string, std::string, std::string, std::string, Files>(
        "game_move", {"game", "version", "baseUrl", "to", "files"},
        [s](Reply reply, std::string game, std::string version, std::string base_url,
            std::string to, Files files) {
            start_move(s, std::move(reply),
                       MoveRequest{std::move(game), std::move(version), std::move(base_url),
                                   std::move(to), std::move(files)});
        }));
    table.add(make_async_command<std::string, Sized>(
        "game_quick_check", {"game", "files"}, [s](Reply reply, std::string game, Sized files) {
            start_quick_check(s, std::move(reply), game, std::move(files));
        }));
    // The read-only half of taking over an existing folder: it proposes a folder, and
    // "game_register_existing" records one.
    table.add(make_async_command<std::string, std::string, Sized>(
        "resolve_game_folder", {"game", "dir", "files"},
        [s](Reply reply, std::string game, std::string dir, Sized files) {
            start_locate(s, std::move(reply), game, dir, std::move(files));
        }));
    // Runs within the call, and its answer has three forms: true when recorded, false when there
    // was nothing to record, or an error text.
    table.add(make_command<std::string, std::string>(
        "game_register_existing", RunsOn::Call, {"game", "dir"},
        [s](std::string game, std::string dir) {
            return register_existing(s->games, s->folders, game, dir);
        }));
}

}  // namespace tw
