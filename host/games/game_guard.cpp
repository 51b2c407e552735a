/*
 * Decides whether an action on a game may go ahead and, if so, returns the recorded install
 * folder. The action picks which rules apply, through three small predicates, and the first rule
 * that fails supplies the answer. check_game only fetches the game's status and passes it on, so
 * the rules themselves work on plain values.
 */
#include "games/game_guard.hpp"

#include "common/unicode_space.hpp"
#include "games/game_id.hpp"
#include "games/games_state.hpp"
#include "games/safe_paths.hpp"

namespace tw {
namespace {

bool needs_folder_form(GameAction action) {
    return action == GameAction::Install || action == GameAction::Move ||
           action == GameAction::Locate || action == GameAction::FolderCheck;
}

bool needs_install(GameAction action) {
    // Relies on the numbering of GameAction: 1 to 6 run from Launch to QuickCheck. A renumbered or
    // inserted action would silently change which ones need an install.
    const auto code = static_cast<std::uint8_t>(action);
    return code >= 1 && code <= 6;
}

bool refused_while_busy(GameAction action) {
    // Also goes by number: 0 to 3 are Install, Launch, Move and Uninstall.
    return static_cast<std::uint8_t>(action) <= 3;
}

}  // namespace

Result<std::optional<std::filesystem::path>> game_refusal(std::string_view game, GameAction action,
                                                          const GameStatus& status,
                                                          std::optional<std::string_view> folder) {
    // A folder can be checked for no particular game, so an empty id passes here; a non-empty
    // unknown id is still refused.
    const bool any_game_folder_check = action == GameAction::FolderCheck && game.empty();
    if (!any_game_folder_check && !parse_game_id(game)) {
        return fail(std::string(kUnknownGame));
    }
    if (needs_folder_form(action) &&
        (!folder || !is_plain_local_path(trim_unicode_whitespace(*folder)))) {
        return fail(std::string(kNotPlainFolder));
    }
    if (needs_install(action) && !status.install_dir) {
        return fail(std::string(kNotInstalled));
    }
    if (refused_while_busy(action) && status.busy) {
        return fail(std::string(kBusy));
    }
    if (refused_while_busy(action) && status.running) {
        return fail(std::string(action == GameAction::Launch ? kAlreadyRunning : kCloseFirst));
    }
    // A second launch meets the starting mark instead, with its own text.
    if (refused_while_busy(action) && action != GameAction::Launch && status.starting) {
        return fail(std::string(kCloseFirst));
    }
    // Can be empty on success, for example for an Install of a game not yet recorded, so callers
    // must test it before use.
    return status.install_dir;
}

Result<std::optional<std::filesystem::path>> check_game(const Games& games, std::string_view game,
                                                        GameAction action,
                                                        std::optional<std::string_view> folder) {
    GameStatus status = games.status_of(game);
    return game_refusal(game, action, status, folder);
}

}  // namespace tw
