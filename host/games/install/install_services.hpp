#pragma once
// What the install commands take from the application.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "download/download_files.hpp"
#include "folders/folder_services.hpp"
#include "games/games_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/task_runner.hpp"

namespace tw {

struct InstallServices {
    Games& games;
    const FolderServices& folders;
    TaskRunner& tasks;
    EventSink& events;
    std::string games_api_base;  // where pre-release builds are fetched from
    // Something the user should learn although the command succeeded: shown as a desktop
    // notification and written as a line on standard error.
    std::function<void(const std::string&)> notice;
    // How long a discard waits for the game's download to stop, and a move or an uninstall for
    // its pre-release download: this many looks this far apart.
    int stop_tries = 150;
    std::chrono::milliseconds stop_poll{100};
    // For tests: the download runs' policy of the session token and their clock.
    TokenPolicy token_policy = TokenPolicy::from_settings();
    EngineClock* clock = nullptr;
    // For tests: told as a command passes a step, so a test can end the process there as a kill
    // would. A move's "noted": its note and the old folder's mark written, nothing else changed;
    // "copied": the copy made, not yet verified; "verified": verified, not yet flushed to its
    // disk; "placed": the files carry the new folder's name, not yet recorded; "recorded": the
    // record names it, the old folder not yet deleted. An uninstall's "emptied": nothing is left
    // in the folder, the record not yet removed.
    std::function<void(std::string_view step)> step_reached = nullptr;
};

inline void tell_step(const InstallServices& services, std::string_view step) {
    if (services.step_reached) {
        services.step_reached(step);
    }
}

// What a download run of these commands takes: the tasks, and the token as it stands at each
// request.
RunServices run_services(const InstallServices& services);

}  // namespace tw
