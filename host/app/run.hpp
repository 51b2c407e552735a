#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

class CommandTable;
class GtkShell;
struct AppConfig;
struct AppContext;
namespace reports {
struct UploadEnv;
}

#ifdef TW_TEST_HOOKS
// What a test build of the launcher adds to the process. Only builds with tests have them, so
// the shipped program holds no way to serve other files or add commands.
struct RunHooks {
    std::function<void(AppConfig&)> adjust_config;
    std::function<void(CommandTable&, AppContext&)> extra_commands;
    // Files tried before the embedded page; keys as the app scheme's paths.
    std::function<std::optional<std::vector<unsigned char>>(std::string_view key)> extra_assets;
    bool mock_capture_devices = false;
    // Runs on the main thread after the set-up.
    std::function<void(GtkShell&, AppContext&)> after_setup;
    // Gives the crash-report uploader another clock and other pauses before it starts.
    std::function<void(reports::UploadEnv&)> adjust_uploader;
    // Which processes the close before a Cairnfall 1 start looks at. A test's launcher shares the
    // machine with the developer's own programs and other tests' fake clients: it leaves them be.
    std::function<bool(std::uint32_t pid)> processes_seen;
};
#else
struct RunHooks {};
#endif

// The process's start: assembles the application and hands the main thread to the event loop.
// Does not return: the process ends with the loop's exit code.
[[noreturn]] void run(int argc, char** argv, const RunHooks& hooks = {});

}  // namespace tw
