/*
 * Registers "game_launch" and carries its request to launch_game on a long-running task. The
 * handler packs the page's values, spawns the task and returns; the reply comes later, from the
 * task, with the names of the programs that were closed or with the error text.
 */
#include "games/launch/launch_commands.hpp"

#include <optional>
#include <string>

#include "command/command_builder.hpp"
#include "command/command_table.hpp"
#include "games/launch/launch_game.hpp"

namespace tw {

void add_launch_commands(CommandTable& table, const LaunchServices& services) {
    using OptText = std::optional<std::string>;
    table.add(
        make_async_command<std::string, std::string, OptText, OptText, OptText, OptText, OptText>(
            "game_launch",
            {"game", "ticket", "extraArgs", "textLang", "voiceLang", "channel", "gameVersion"},
            [&services](Reply reply, std::string game, std::string ticket, OptText extra,
                        OptText text, OptText voice, OptText channel, OptText version) {
                // The values are placed by position, so their order has to match the fields of
                // GameLaunchArgs as well as the argument names above.
                GameLaunchArgs args{std::move(game),   std::move(ticket), std::move(extra),
                                    std::move(text),   std::move(voice),  std::move(channel),
                                    std::move(version)};
                // Built before the args are moved into the task, which leaves the local copy's
                // strings unspecified.
                const std::string name = "launch " + args.game;
                // A launch waits for the network, hashes and other programs to close: it holds
                // no thread that short commands need.
                auto started =
                    services.tasks.spawn_long(name, [&services, reply, args = std::move(args)] {
                        auto closed = launch_game(services, args);
                        if (!closed) {
                            reply(fail(std::move(closed.error())));
                        } else {
                            reply(Json(std::move(*closed)));
                        }
                    });
                // When the task cannot be spawned, the page is answered from here. The task holds
                // its own copy of the reply, which leaves this one usable.
                if (!started) {
                    reply(fail(std::move(started.error())));
                }
            }));
}

}  // namespace tw
