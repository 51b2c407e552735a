// A launcher that does one launch, in a process of its own, so tests can kill it at any point.
//   tw_launch_child <installs.json> <home> <api base> <exchange address> <game> <ticket>
// It prints "launched", "refused: <text>" or "game-exited <payload>", one line each, and ends
// when the game it started has ended (at once after a refusal).
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "../support/system_launch.hpp"
#include "games/games_state.hpp"
#include "games/launch/launch_game.hpp"
#include "platform/linux/proc_process_table.hpp"

namespace {

class PrintingSink final : public tw::EventSink {
  public:
    void emit(const std::string& event, const tw::Json& payload) override {
        std::printf("%s %s\n", event.c_str(), payload.dump().c_str());
        std::fflush(stdout);
        std::lock_guard lock(mutex);
        ended = true;
        cv.notify_all();
    }
    void emit_to(const std::string&, const std::string& event, const tw::Json& payload) override {
        emit(event, payload);
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tw;
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s installs home api exchange game ticket\n", argv[0]);
        return 2;
    }
    Games games{std::filesystem::path(argv[1])};
    games.set_token(std::string("session-token"));
    const FolderRoots roots =
        folder_roots_for(argv[2], std::filesystem::path(argv[2]) / ".local/share", "launch-child");
    // Nothing outside this process's own children is ever looked at.
    ProcProcessTable processes([](std::uint32_t) { return false; });
    PrintingSink events;
    LaunchSettings settings;
    settings.build_lookup.api_base = argv[3];
    settings.build_lookup.token_policy = TokenPolicy{argv[3], true};
    settings.exchange_url = argv[4];
    const testing::SystemLaunch launch(games, processes, events, roots, std::move(settings));
    const auto launched = launch_game(launch.services(), GameLaunchArgs{argv[5], argv[6]});
    if (!launched) {
        std::printf("refused: %s\n", launched.error().c_str());
        return 1;
    }
    std::printf("launched\n");
    std::fflush(stdout);
    std::unique_lock lock(events.mutex);
    events.cv.wait(lock, [&] { return events.ended; });
    return 0;
}
