#pragma once
// What command bodies receive from the application besides their page arguments: the managed
// state objects and the services the process was assembled with. Created once in run.
#include "platform/task_runner.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"
#include "webui/app_config.hpp"

namespace tw {

class Games;               // games/games_state.hpp
struct FolderServices;     // folders/folder_services.hpp
class FolderDialog;        // platform/folder_dialog.hpp
class Reveal;              // platform/reveal.hpp
class Accounts;            // auth/accounts.hpp
struct PeripheryServices;  // app/periphery_services.hpp
class Pending;             // updater/pending.hpp
class SelfUpdatePlatform;  // platform/self_update.hpp
class InstallMarker;       // updater/install_marker.hpp
struct LaunchServices;     // games/launch/launch_services.hpp

struct AppContext {
    const AppConfig& config;
    TaskRunner& tasks;
    Shell& shell;
    WindowSystem& windows;  // main thread only
    Accounts& accounts;
    PeripheryServices& periphery;
    Games& games;
    const FolderServices& folders;
    FolderDialog& folder_dialog;
    Reveal& reveal;
    Pending& pending;
    SelfUpdatePlatform& self_update;
    InstallMarker& update_marker;
    const LaunchServices& launch;
};

}  // namespace tw
