/*
 * Registers a group of game commands in the bridge's command table and turns their results into
 * JSON or status answers. Commands that name a game go through check_game first, then where needed
 * through the install folder rules, and only then touch the disk or the games state. The two
 * pickers answer later, when the dialog calls back, through the Reply they were given. Each lambda
 * keeps its own copy of GamesServices, but that struct holds references, so the services behind it
 * must outlive the registered commands.
 */
#include "games/games_commands.hpp"

#include <optional>
#include <string>

#include "command/command_builder.hpp"
#include "command/command_table.hpp"
#include "common/utf8.hpp"
#include "folders/chosen_folder.hpp"
#include "folders/folder_rules.hpp"
#include "games/game_guard.hpp"
#include "games/safe_paths.hpp"

namespace tw {
namespace {

using OptText = std::optional<std::string>;

// A refusal carries the same four keys as a successful answer, with everything but the text set to
// null, so the page reads one shape and the command itself still succeeds.
Json folder_refused(const std::string& text) {
    return Json{{"dir", nullptr}, {"error", text}, {"freeBytes", nullptr}, {"sameDrive", nullptr}};
}

Json folder_info(const GamesServices& s, const OptText& game, const std::string& dir) {
    const std::string id = game.value_or("");
    auto guard = check_game(s.games, id, GameAction::FolderCheck, dir);
    if (!guard) {
        return folder_refused(guard.error());
    }
    // folders_in_use also lists first-time installs that are still running, so the rules see a
    // folder that is already taken before it is recorded.
    const auto folder = check_install_folder(s.folders, s.games.folders_in_use(), id, dir);
    if (!folder) {
        return folder_refused(folder.error());
    }
    const auto free = free_bytes_at(s.folders, *folder);
    // The move dialog's question: would a move from the recorded folder be a rename, which needs
    // no room? The same rule as the move's own free-space refusal.
    const auto& recorded = *guard;
    // With no recorded folder there is nothing to compare, and sameDrive becomes null: unknown,
    // which is not the same answer as false.
    const auto same = recorded ? on_one_file_system(*recorded, *folder) : std::nullopt;
    // An unreadable amount of free space is sent as null, since a 0 would read as a full disk.
    return Json{{"dir", path_text(*folder)},
                {"error", nullptr},
                {"freeBytes", free ? Json(*free) : Json(nullptr)},
                {"sameDrive", same ? Json(*same) : Json(nullptr)}};
}

Result<std::string> prepare_install_folder(const GamesServices& s, const std::string& game,
                                           const std::string& dir) {
    // The checks of folder_info run again here, because the page can call this without asking
    // first and the folder may have changed in between. The folder carried by the guard is not
    // needed, only its pass.
    if (auto guard = check_game(s.games, game, GameAction::FolderCheck, dir); !guard) {
        return fail(std::move(guard.error()));
    }
    const auto folder = check_install_folder(s.folders, s.games.folders_in_use(), game, dir);
    if (!folder) {
        return fail(folder.error());
    }
    if (auto created = create_install_folder(s.folders, *folder); !created) {
        return fail(std::move(created.error()));
    }
    // The answer is the checked path, which is the one that was created, not the text the page
    // sent.
    return path_text(*folder);
}

Json optional_path(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path_text(*path)) : Json(nullptr);
}

void pick_install_folder(const GamesServices& s, Reply reply, const OptText& title,
                         const OptText& start) {
    std::optional<std::filesystem::path> open_in;
    // The start folder is only a hint: one that is not a plain local path or not an existing
    // folder is dropped without an error. The error_code overload makes a failed lookup read as
    // false where the other one would throw.
    if (start && is_plain_local_path(*start)) {
        std::error_code ec;
        if (std::filesystem::is_directory(*start, ec)) {
            open_in = std::filesystem::path(*start);
        }
    }
    s.dialog.choose_folder(title.value_or("Choose a folder"), open_in,
                           [s, reply](std::optional<std::filesystem::path> chosen) {
                               reply.guard([&] {
                                   // A cancelled dialog forgets the earlier choice: a move may
                                   // only go where the user last pointed.
                                   s.games.set_chosen_folder(chosen);
                                   reply(optional_path(chosen));
                               });
                           });
}

// A cancelled dialog answers null and is no error, while a folder that breaks the rules fails the
// command. Unlike pick_install_folder, this leaves the chosen folder in Games as it was.
Answer game_folder_answer(const GamesServices& s,
                          const std::optional<std::filesystem::path>& chosen) {
    if (!chosen) {
        return Json(nullptr);
    }
    auto checked = check_chosen_folder(s.folders.roots, path_text(*chosen));
    if (!checked) {
        return fail(std::move(checked.error()));
    }
    return Json(path_text(*checked));
}

void pick_game_folder(const GamesServices& s, Reply reply) {
    s.dialog.choose_folder("Locate the game folder", std::nullopt,
                           [s, reply](std::optional<std::filesystem::path> chosen) {
                               reply.guard([&] { reply(game_folder_answer(s, chosen)); });
                           });
}

Status reveal_folder(const GamesServices& s, const std::string& game) {
    std::filesystem::path folder;
    auto guard = check_game(s.games, game, GameAction::Reveal, std::nullopt);
    // Every refusal first leads to the pending lookup; the guard's own text is returned only when
    // that finds nothing. A pass without a recorded folder leaves the path empty, and the
    // directory test below turns it down.
    if (guard) {
        folder = guard->value_or(std::filesystem::path());
    } else if (auto pending = s.games.pending_if_unrecorded(game)) {
        // An install running for the first time is shown before it is recorded.
        folder = pending->dir;
    } else {
        return fail(std::move(guard.error()));
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return fail("That folder does not exist.");
    }
    return s.reveal.reveal(folder);
}

}  // namespace

void add_games_commands(CommandTable& table, GamesServices s) {
    table.add(make_command<OptText>(
        "games_set_token", RunsOn::Call, {"token"},
        [s](OptText token) -> Status { return s.games.set_token(std::move(token)); }));
    table.add(make_command<std::string>(
        "game_pause", RunsOn::Call, {"game"}, [s](std::string game) -> Status {
            if (auto guard = check_game(s.games, game, GameAction::Control, std::nullopt); !guard) {
                return fail(std::move(guard.error()));
            }
            // Pausing when no job runs still counts as success, so the result is dropped. The
            // pre-release download has a separate key ending in "#stage" and is not reached by the
            // plain id.
            s.games.pause_job(game);
            return {};
        }));
    table.add(make_command<OptText, std::string>(
        "folder_info", RunsOn::Call, {"game", "dir"},
        [s](OptText game, std::string dir) -> Answer { return folder_info(s, game, dir); }));
    table.add(make_command<std::string, std::string>(
        "prepare_install_folder", RunsOn::Call, {"game", "dir"},
        [s](std::string game, std::string dir) { return prepare_install_folder(s, game, dir); }));
    // Async: a picker stays open as long as the user likes and holds no thread meanwhile.
    table.add(make_async_command<OptText, OptText>(
        "pick_install_folder", {"title", "start"}, [s](Reply reply, OptText title, OptText start) {
            pick_install_folder(s, std::move(reply), title, start);
        }));
    table.add(make_async_command<>("pick_game_folder", {},
                                   [s](Reply reply) { pick_game_folder(s, std::move(reply)); }));
    table.add(make_command<>("default_install_root", RunsOn::Call, {}, [s]() -> Answer {
        return Json(system_games_folder(s.folders.roots));
    }));
    table.add(make_command<std::string>("reveal_folder", RunsOn::Call, {"game"},
                                        [s](std::string game) { return reveal_folder(s, game); }));
}

}  // namespace tw
