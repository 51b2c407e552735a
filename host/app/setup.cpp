/*
 * Runs the set-up steps through SetupHost in a fixed order. The report paths and the reports
 * switch are set before the uploader starts, and the tray is built before its shown state is read
 * for the decision about "main". The start-hidden marker is taken once and serves both that
 * decision and the after_update flag.
 */
#include "app/setup.hpp"

#include <system_error>

#include "app/first_show.hpp"
#include "common/panic.hpp"
#include "common/url.hpp"
#include "reports/reports_state.hpp"
#include "webui/app_origin.hpp"

namespace tw {
namespace {

// Only "nothing exists there" turns reports on: any other failure to look keeps them off, so an
// opt-out that cannot be read is never taken as consent.
bool reports_off_marker_absent(const std::filesystem::path& marker) {
    // Looks at the link itself and not at its target, so a dangling link named like the marker
    // still counts as an opt-out. Absence is accepted in either form, as an error code or as a
    // file type.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(marker, ec);
    if (ec) {
        return ec == std::errc::no_such_file_or_directory;
    }
    return status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

void setup_report_paths(SetupHost& host) {
    const auto dir = host.local_data_dir();
    if (!dir) {
        return;
    }
    const auto marker = *dir / "reports-off";
    reports::REPORTS_DIR.set(*dir / "reports");
    reports::REPORTS_OFF_PATH.set(marker);
    // Stored last, so both paths are in place before reports go on.
    reports::REPORTS_ENABLED.store(reports_off_marker_absent(marker));
}

std::optional<std::string> microphone_origin(const std::string& address) {
    const auto url = parse_url(address);
    if (!url || url->host != APP_HOST) {
        return std::nullopt;
    }
    return url_origin(*url);
}

Status setup_app(SetupHost& host, Shell& shell) {
    setup_report_paths(host);
    if (!host.start_system_info_thread()) {
        panic("failed to spawn thread");
    }
    host.install_panic_hook();
    host.start_report_uploader();

    // A tray failure ends the set-up here, before the marker is taken, so its file stays for
    // another start.
    if (auto tray = host.create_tray(shell.tray_copy()); !tray) {
        return tray;
    }

    if (const auto program = host.program_path()) {
        host.register_link_scheme(*program);
    }

    const CommandLine args = host.command_line();

    if (const auto address = host.main_window_address()) {
        if (const auto origin = microphone_origin(*address)) {
            host.allow_microphone_for_origin(*origin);
        }
    }

    WindowMarker marker = WindowMarker::None;
    if (const auto dir = host.local_data_dir()) {
        marker = take_start_hidden_marker(*dir, host.now_unix_secs());
    }
    if (launched_after_update(args, marker)) {
        shell.after_update.exchange(true);
    }

    const bool busy = host.user_is_busy();
    if (should_show_main_at_start(args, marker, busy, shell.tray_shown.load())) {
        host.show_main_window();
    }
    return {};
}

}  // namespace tw
