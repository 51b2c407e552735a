#pragma once
// The services that command bodies receive, built once for the process. A module that adds a
// member to AppContext builds its service here.
#include <cstdint>
#include <functional>

#include "app/app_context.hpp"
#include "platform/desktop_dirs.hpp"
#include "platform/own_process.hpp"

namespace tw {

class GtkShell;
class RunningInstance;

// What the start knows before anything is assembled.
struct StartFacts {
    RunningInstance& instance;
    // The program file as it was at start, or why it could not be read.
    Result<std::filesystem::path> program;
    // Which processes a launch may close; none is left out when empty.
    std::function<bool(std::uint32_t pid)> processes_seen;
};

// The process's own command line and program path; usable before GTK starts.
OwnProcess& own_process();

// The user's folders as the environment names them at start, read once.
const DesktopDirs& desktop_dirs();

// The shell is the window system, the event sink and the owner of the GTK windows.
AppContext& assemble_app_context(const AppConfig& config, TaskRunner& tasks, Shell& shell,
                                 GtkShell& gtk, const StartFacts& start);

}  // namespace tw
