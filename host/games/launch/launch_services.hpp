#pragma once
// What a launch takes from the application.
#include <filesystem>
#include <optional>
#include <string>

#include "folders/folder_roots.hpp"
#include "games/launch/build_list.hpp"
#include "games/launch/exit_watch.hpp"
#include "games/launch/game_command.hpp"
#include "greyfold/close_greyfold.hpp"
#include "platform/credential_store.hpp"
#include "platform/http_client.hpp"
#include "platform/link_test.hpp"
#include "platform/own_process.hpp"
#include "platform/process_starter.hpp"
#include "platform/process_table.hpp"
#include "platform/task_runner.hpp"
#include "platform/wait_clock.hpp"

namespace tw {

class Games;

struct LaunchSettings {
    BuildLookup build_lookup;
    std::string exchange_url;  // the partner service's address + "/auth/tarnwick/exchange"
    CloseTiming close_timing;
};

struct LaunchServices {
    Games& games;
    TaskRunner& tasks;  // a launch runs as a long run of its own; its hash pool checks files
    // Requests as they are: the build lookup uses it with the library's defaults, the ticket
    // exchange through the launcher's own client.
    HttpClient& http;
    CredentialStore& credentials;
    ProcessTable& processes;
    WaitClock& clock;
    ProcessStarter& starter;
    OwnProcess& own;
    const FolderRoots& roots;
    const LinkTest& links;
    RunnerSettings runner;
    ExitServices exits;
    LaunchSettings settings;
};

}  // namespace tw
