#pragma once
// A build served from the loopback file server (its files and its current list) and installed
// from there by the install command's own body: the download engine fetches every file into the
// game's folder, then installs.json records it.
#include "download/file_url.hpp"
#include "games/install/install_game.hpp"
#include "launch_fixture.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/script_server.hpp"

namespace tw::testing {

inline void serve_build(ScriptServer& server, const std::string& game, const BuildFiles& build) {
    for (const auto& [path, bytes] : build.bytes()) {
        // Installs fetch under the base game's id; the list is asked for under the game's own.
        server.serve_bytes(file_url("", base_game_id(game), "b1", path), bytes);
    }
    server.serve_bytes("/api/games/" + game + "/builds/current", build_reply(build.list()).dump());
}

// The folder rules' facts of a test's tree: real links and owners, a fixed drive with room.
struct TestFolderFacts {
    LinuxLinkTest links;
    LinuxFileOwners owners;
    FakeDriveTypes drives;
    FakeFreeSpace space{500'000'000'000};
    RecordingLockdown lockdown;
};

// The install operations' services over the test's world, fetching from the server.
struct ServedInstallServices {
    ServedInstallServices(ScriptServer& server, LaunchWorld& world)
        : folders{world.roots,  facts.links, facts.owners,
                  facts.drives, facts.space, facts.lockdown},
          services{world.games,  folders,         world.tasks,
                   world.events, server.origin(), [](const std::string&) {}} {
        services.token_policy = TokenPolicy{server.origin(), true};
    }
    TestFolderFacts facts;
    FolderServices folders;
    InstallServices services;
};

inline fs::path install_from(ScriptServer& server, LaunchWorld& world, const std::string& game,
                             const BuildFiles& build) {
    serve_build(server, game, build);
    ServedInstallServices served(server, world);
    const InstallServices& services = served.services;
    const fs::path folder = world.install_of(game);
    InstallRequest request;
    request.game = game;
    request.version = "b1";
    request.base_url = server.origin();
    request.dir = folder.string();
    request.files = build.list();
    const auto installed = install_game(services, request);
    EXPECT_TRUE(installed) << installed.error();
    return folder;
}

}  // namespace tw::testing
