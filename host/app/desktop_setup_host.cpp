/*
 * Connects the set-up's abstract steps to the real desktop. One half builds the hooks for reports,
 * tray and link scheme out of the application context; the other is the host, which runs those
 * hooks and answers the set-up's questions from the shell and the process. The hooks keep a
 * reference to the context, so it must live as long as they can be called.
 */
#include "app/desktop_setup_host.hpp"

#include <system_error>

#include "app/app_context.hpp"
#include "app/periphery_services.hpp"
#include "app/service_assembly.hpp"
#include "common/clock.hpp"
#include "games/games_state.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/user_busy.hpp"
#include "reports/report_panic.hpp"
#include "reports/report_uploader.hpp"
#include "reports/reports_state.hpp"
#include "reports/signal_reports.hpp"
#include "reports/system_summary.hpp"
#include "shell/link_scheme.hpp"
#include "shell/tray_menu.hpp"
#include "shell/window_events.hpp"

namespace tw {

SetupSteps desktop_setup_steps(AppContext& app, reports::UploadEnvAdjust adjust_uploader) {
    SetupSteps steps;
    steps.start_system_info_thread = [] { return reports::start_system_info_thread(); };
    steps.install_panic_hook = [] {
        // The hook goes in whether or not a reports folder is set. Without a folder, adopting old
        // crash files and arming the signal reports are both skipped.
        reports::install_report_panic_hook();
        // What an earlier run's fatal signal left joins the queue before the uploader starts.
        if (const auto dir = reports::REPORTS_DIR.get()) {
            reports::adopt_signal_crash_files(*dir);
            (void)reports::arm_signal_reports();
        }
    };
    // The adjustment is moved into the closure but copied on each call, so the hook stays usable
    // if it runs again.
    steps.start_report_uploader = [&app, adjust = std::move(adjust_uploader)] {
        Games& games = app.games;
        // The uploader gets functions instead of values: it can make its own HTTP client, and it
        // sees the games' starting state and token as they are when it asks, not as they were at
        // set-up.
        reports::start_report_uploader(
            app.tasks, [] { return std::make_shared<CurlHttpClient>(); },
            [&games] { return games.any_starting(); }, [&games] { return games.token(); },
            reports::default_user_agent(), adjust);
    };
    // The icon takes its menu from Shell.tray itself, under the lock, so the copy the set-up
    // passes adds nothing here.
    steps.create_tray = [&app](const TrayState&) {
        PeripheryServices& periphery = app.periphery;
        return create_tray_icon(periphery.tray,
                                TrayActions{app.shell, app.windows, periphery.events},
                                periphery.launcher_icon);
    };
    steps.register_link_scheme = [&app](const std::filesystem::path& program) {
        const PeripheryServices& periphery = app.periphery;
        register_link_scheme(link_scheme_files(periphery.dirs, periphery.identifier), program,
                             periphery.warn);
    };
    return steps;
}

DesktopSetupHost::DesktopSetupHost(GtkShell& shell, std::string identifier, OwnProcess& process,
                                   SetupSteps steps)
    : shell_(shell),
      identifier_(std::move(identifier)),
      process_(process),
      steps_(std::move(steps)) {}

std::optional<std::filesystem::path> DesktopSetupHost::local_data_dir() {
    return app_data_folder(desktop_dirs(), identifier_);
}

// The reason for a failure is dropped here; the set-up only learns that there is no path.
std::optional<std::filesystem::path> DesktopSetupHost::program_path() {
    auto path = process_.program_path();
    if (!path)
        return std::nullopt;
    return std::move(*path);
}

std::optional<std::string> DesktopSetupHost::main_window_address() {
    auto address = shell_.address(std::string(MAIN_WINDOW_LABEL));
    if (!address)
        return std::nullopt;
    return *address;
}

void DesktopSetupHost::allow_microphone_for_origin(const std::string& origin) {
    shell_.allow_microphone_for_origin(origin);
}

bool DesktopSetupHost::user_is_busy() {
    // The tw:: is needed: without it the name would find this member and call itself without end.
    return tw::user_is_busy();
}

void DesktopSetupHost::show_main_window() {
    // Qualified for the same reason: the member of this name would hide the free function that
    // takes the shell.
    tw::show_main_window(shell_);
}

std::uint64_t DesktopSetupHost::now_unix_secs() {
    return tw::now_unix_secs();
}

}  // namespace tw
