#pragma once
// A build served from the loopback file server (its files and its current list) and installed
// from there the way the launcher installs: the download engine fetches every file into the
// game's folder, then installs.json records it.
#include <atomic>

#include "download/file_url.hpp"
#include "download/sync_build_files.hpp"
#include "launch_fixture.hpp"
#include "testing/script_server.hpp"

namespace tw::testing {

inline void serve_build(ScriptServer& server, const std::string& game, const BuildFiles& build) {
    for (const auto& [path, bytes] : build.bytes()) {
        server.serve_bytes(file_url("", game, "b1", path), bytes);
    }
    server.serve_bytes("/api/games/" + game + "/builds/current", build_reply(build.list()).dump());
}

inline fs::path install_from(ScriptServer& server, LaunchWorld& world, const std::string& game,
                             const BuildFiles& build) {
    serve_build(server, game, build);
    const fs::path folder = world.install_of(game);
    std::atomic<bool> pause{false};
    RunServices run{world.tasks, [] { return std::optional<std::string>(); }};
    run.token_policy = TokenPolicy{server.origin(), true};
    ProgressTarget progress{world.events, game, std::nullopt};
    auto fetched = sync_build_files(build.list(), DownloadSource{server.origin(), game, "b1"},
                                    folder, pause, run, progress, 0, false, EngineSettings{},
                                    [](std::uint64_t, std::uint64_t) {});
    EXPECT_TRUE(fetched) << fetched.error();
    EXPECT_TRUE(world.games.installs().record(game, folder));
    return folder;
}

}  // namespace tw::testing
