#pragma once
// The one-time set-up that runs on the main thread once the event loop is ready and "main"
// exists, still hidden. Every step reaches the system through SetupHost, so the order and the
// decisions are tested with a fake.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "common/result.hpp"
#include "shell/shell_state.hpp"

namespace tw {

class SetupHost {
  public:
    virtual ~SetupHost() = default;
    // Resolved each time it is needed; resolving can fail.
    virtual std::optional<std::filesystem::path> local_data_dir() = 0;
    // False when the thread could not be created.
    virtual bool start_system_info_thread() = 0;
    virtual void install_panic_hook() = 0;
    virtual void start_report_uploader() = 0;
    virtual Status create_tray(const TrayState& tray) = 0;
    virtual std::optional<std::filesystem::path> program_path() = 0;
    virtual void register_link_scheme(const std::filesystem::path& program) = 0;
    virtual CommandLine command_line() = 0;
    virtual std::optional<std::string> main_window_address() = 0;
    virtual void allow_microphone_for_origin(const std::string& origin) = 0;
    // Full-screen program or presentation in front; any failure counts as not busy.
    virtual bool user_is_busy() = 0;
    virtual void show_main_window() = 0;
    virtual std::uint64_t now_unix_secs() = 0;
};

// Reports on exactly when the local data folder resolves and nothing is at its "reports-off".
void setup_report_paths(SetupHost& host);

// The microphone origin of "main": its address's origin when its host is the app host.
std::optional<std::string> microphone_origin(const std::string& address);

// Answers an error only when the tray could not be built; the caller then panics.
Status setup_app(SetupHost& host, Shell& shell);

}  // namespace tw
