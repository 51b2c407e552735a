#include "games/launch/launch_commands.hpp"

#include <optional>
#include <string>

#include "command/command_builder.hpp"
#include "command/command_table.hpp"
#include "games/launch/launch_game.hpp"

namespace tw {

void add_launch_commands(CommandTable& table, const LaunchServices& services) {
    using OptText = std::optional<std::string>;
    table.add(make_command<std::string, std::string, OptText, OptText, OptText, OptText, OptText>(
        "game_launch", RunsOn::Task,
        {"game", "ticket", "extraArgs", "textLang", "voiceLang", "channel", "gameVersion"},
        [&services](std::string game, std::string ticket, OptText extra, OptText text,
                    OptText voice, OptText channel, OptText version) -> Answer {
            const LaunchArgs args{std::move(game),   std::move(ticket), std::move(extra),
                                  std::move(text),   std::move(voice),  std::move(channel),
                                  std::move(version)};
            auto closed = launch_game(services, args);
            if (!closed) {
                return fail(std::move(closed.error()));
            }
            return Json(std::move(*closed));
        }));
}

}  // namespace tw
