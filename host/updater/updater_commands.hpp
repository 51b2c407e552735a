#pragma once
// The self-update's commands: update_check finds a newer launcher, update_download fetches and
// verifies its package, update_install puts it in place and starts it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "games/games_state.hpp"
#include "platform/own_process.hpp"
#include "platform/self_update.hpp"
#include "platform/task_runner.hpp"
#include "platform/window_system.hpp"
#include "updater/install_marker.hpp"
#include "updater/pending.hpp"

namespace tw {

class CommandTable;

inline constexpr std::uint64_t UPDATE_CHECK_MAX_SECS = 60;
inline constexpr std::chrono::seconds UPDATE_DOWNLOAD_TIMEOUT{900};
inline constexpr std::string_view UPDATED_ARG = "--updated";

struct UpdaterSettings {
    std::string endpoint;    // with {{target}} and {{current_version}}
    std::string public_key;  // base64 of a minisign public-key block
    std::string current_version;
    std::chrono::seconds download_timeout = UPDATE_DOWNLOAD_TIMEOUT;
};

struct UpdaterServices {
    SelfUpdatePlatform& platform;
    Pending& pending;
    const Games& games;
    const WindowSystem& windows;  // main thread only, as update_install runs there
    InstallMarker& marker;
    OwnProcess& process;
    TaskRunner& tasks;
    UpdaterSettings settings;
    // One line of the standard error stream, without its line end.
    std::function<void(const std::string&)> write_line;
};

void register_updater_commands(CommandTable& table, UpdaterServices services);

}  // namespace tw
