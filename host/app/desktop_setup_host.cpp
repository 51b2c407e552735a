#include "app/desktop_setup_host.hpp"

#include <cstdlib>
#include <system_error>

#include "common/clock.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/user_busy.hpp"
#include "shell/window_events.hpp"

namespace tw {

std::optional<std::filesystem::path> local_app_data_dir(const std::string& identifier) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / identifier;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(home) / ".local" / "share" / identifier;
}

DesktopSetupHost::DesktopSetupHost(GtkShell& shell, std::string identifier, CommandLine args,
                                   SetupSteps steps)
    : shell_(shell),
      identifier_(std::move(identifier)),
      args_(std::move(args)),
      steps_(std::move(steps)) {}

std::optional<std::filesystem::path> DesktopSetupHost::local_data_dir() {
    return local_app_data_dir(identifier_);
}

std::optional<std::filesystem::path> DesktopSetupHost::program_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return path;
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
    return tw::user_is_busy();
}

void DesktopSetupHost::show_main_window() {
    tw::show_main_window(shell_);
}

std::uint64_t DesktopSetupHost::now_unix_secs() {
    return tw::now_unix_secs();
}

}  // namespace tw
