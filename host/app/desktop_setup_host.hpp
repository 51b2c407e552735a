#pragma once
// The set-up's view of the real system. The steps that other parts of the program provide
// (crash-report services, tray icon, link scheme) are plain hooks, so the host itself needs none
// of those parts; desktop_setup_steps() gives the process's own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/setup.hpp"
#include "platform/own_process.hpp"
#include "reports/report_uploader.hpp"

namespace tw {

class GtkShell;
struct AppContext;

struct SetupSteps {
    std::function<bool()> start_system_info_thread = [] { return true; };
    std::function<void()> install_panic_hook = [] {};
    std::function<void()> start_report_uploader = [] {};
    std::function<Status(const TrayState&)> create_tray = [](const TrayState&) { return Status{}; };
    std::function<void(const std::filesystem::path&)> register_link_scheme =
        [](const std::filesystem::path&) {};
};

// The crash-report services over the games' state, the tray icon of the periphery's tray and
// the link scheme of the user's folders; `adjust_uploader` (test builds only) changes the
// uploader's clock and pauses.
SetupSteps desktop_setup_steps(AppContext& app, reports::UploadEnvAdjust adjust_uploader = {});

class DesktopSetupHost final : public SetupHost {
  public:
    DesktopSetupHost(GtkShell& shell, std::string identifier, OwnProcess& process,
                     SetupSteps steps);

    std::optional<std::filesystem::path> local_data_dir() override;
    bool start_system_info_thread() override { return steps_.start_system_info_thread(); }
    void install_panic_hook() override { steps_.install_panic_hook(); }
    void start_report_uploader() override { steps_.start_report_uploader(); }
    Status create_tray(const TrayState& tray) override { return steps_.create_tray(tray); }
    std::optional<std::filesystem::path> program_path() override;
    void register_link_scheme(const std::filesystem::path& program) override {
        steps_.register_link_scheme(program);
    }
    CommandLine command_line() override { return process_.command_line(); }
    std::optional<std::string> main_window_address() override;
    void allow_microphone_for_origin(const std::string& origin) override;
    bool user_is_busy() override;
    void show_main_window() override;
    std::uint64_t now_unix_secs() override;

  private:
    GtkShell& shell_;
    std::string identifier_;
    OwnProcess& process_;
    SetupSteps steps_;
};

}  // namespace tw
