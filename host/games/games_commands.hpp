#pragma once
// The game commands of the bridge that live beside the games state: the token, pausing, the
// folder questions, the pickers, the default root and reveal.
#include "folders/folder_services.hpp"
#include "games/games_state.hpp"
#include "platform/folder_dialog.hpp"
#include "platform/reveal.hpp"

namespace tw {

class CommandTable;

struct GamesServices {
    Games& games;
    const FolderServices& folders;
    FolderDialog& dialog;
    Reveal& reveal;
};

void add_games_commands(CommandTable& table, GamesServices services);

}  // namespace tw
