/*
 * Builds the process's services as function-local statics and ties them together in one
 * AppContext. Each static is constructed at the first pass through its function and keeps what it
 * was given then; a later call with other arguments returns the same object. assemble_app_context
 * builds the folder services first, then Games from their roots, and after that the services that
 * refer to them. Callbacks capture config, shell, gtk, tasks and games by reference, so the
 * caller's objects must live as long as these statics.
 */
#include "app/service_assembly.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/periphery_services.hpp"
#include "app/running_instance.hpp"
#include "app/second_instance.hpp"
#include "app/update_marker.hpp"
#include "auth/accounts.hpp"
#include "folders/folder_roots.hpp"
#include "folders/folder_services.hpp"
#include "games/game_guard.hpp"
#include "games/games_state.hpp"
#include "games/launch/launch_services.hpp"
#include "platform/gtk/gtk_folder_dialog.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/tray_icon.hpp"
#include "platform/gtk/window_badge.hpp"
#include "platform/linux/chmod_folder_lockdown.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/gio_browser.hpp"
#include "platform/linux/gio_reveal.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/linux/linux_self_update.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/linux/posix_process_starter.hpp"
#include "platform/linux/proc_own_process.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_devices.hpp"
#include "platform/linux/secret_credential_store.hpp"
#include "platform/linux/statfs_drive_types.hpp"
#include "platform/linux/statvfs_free_space.hpp"
#include "platform/linux/x11_idle.hpp"
#include "reports/crash_collector.hpp"
#include "reports/evidence_folders.hpp"
#include "reports/reports_state.hpp"
#include "shell/desktop_shortcut.hpp"
#include "shell/launcher_icon.hpp"
#include "shell/window_events.hpp"
#include "updater/pending.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

// An unset variable gives nullopt, a set but empty one an empty string. The value is copied, so
// later changes to the environment don't reach it.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Accounts and game launches both get their store from here, so they work on one object.
CredentialStore& credential_store() {
    static SecretCredentialStore credentials;
    return credentials;
}

// The config and the service bundle are filled in locally and moved into the static. The callbacks
// hold references to games and events, which must therefore outlive Accounts.
Accounts& accounts_service(const AppConfig& config, TaskRunner& tasks, Games& games,
                           EventSink& events) {
    static CurlHttpClient http;
    CredentialStore& credentials = credential_store();
    static GioBrowser browser;
    static PosixLoopbackNetwork network;
    TokenEndpoint endpoint;
    endpoint.account_base = std::string(settings::ACCOUNT_BASE);
    endpoint.user_agent = config.user_agent;
    AccountsConfig accounts_config{endpoint, LoopbackTiming{}, legacy_folders_from(environment)};
    AccountsServices services{http, credentials, browser, network, tasks};
    // After sign-out neither a download nor a report upload may still send the old token.
    services.clear_session_token = [&games] { games.set_token(std::nullopt); };
    services.signed_in_late = [&events] {
        events.emit_to("main", std::string(SIGNED_IN_LATE_EVENT), Json(nullptr));
    };
    static Accounts accounts(std::move(accounts_config), std::move(services));
    return accounts;
}

// The platform parts are statics declared before the bundle, so they are constructed before it
// and, at a normal exit, destroyed after it. The roots are worked out once, from the home folder,
// the data folder and the app's identifier.
const FolderServices& folder_services(const AppConfig& config, const DesktopDirs& dirs) {
    static LinuxLinkTest links;
    static LinuxFileOwners owners;
    static StatfsDriveTypes drives;
    static StatvfsFreeSpace space;
    static ChmodFolderLockdown lockdown;
    static const FolderServices folders{
        folder_roots_for(dirs.home, dirs.data_home, config.identifier),
        links,
        owners,
        drives,
        space,
        lockdown};
    return folders;
}

// A shortcut is made only for a game with a recorded install folder.
class GamesShortcutGuard final : public ShortcutGuard {
  public:
    explicit GamesShortcutGuard(const Games& games) : games_(games) {}
    // check_game answers in two layers: an error when the check itself fails, and an empty value
    // when there is no folder to give. The empty value becomes the kNotInstalled error here, so
    // the caller gets either a folder or an error and has no third case to handle.
    Result<std::filesystem::path> check_shortcut(const std::string& game) override {
        auto checked = check_game(games_, game, GameAction::Shortcut, std::nullopt);
        if (!checked)
            return fail(std::move(checked.error()));
        if (!*checked)
            return fail(std::string(kNotInstalled));
        return **checked;
    }

  private:
    const Games& games_;
};

// The icon in the user's icon theme; without it the tray shows a stock picture.
std::optional<std::filesystem::path> launcher_icon(const DesktopDirs& dirs,
                                                   const std::string& identifier) {
    // A failed install is only logged and answered with nullopt, so a missing icon never stops the
    // start.
    auto installed = install_launcher_icon(dirs.data_home, identifier);
    if (!installed) {
        std::fprintf(stderr, "launcher icon not installed: %s\n", installed.error().c_str());
        return std::nullopt;
    }
    return std::move(*installed);
}

// Every lambda here that needs the shell captures it by reference, so gtk must outlive the
// statics.
PeripheryServices& periphery_services(const AppConfig& config, Games& games, GtkShell& gtk,
                                      const DesktopDirs& dirs) {
    static GtkTrayIcons tray;
    static LibnotifyNotifier notifier(config.product_name, [&gtk](const std::string& link) {
        // A link from a notification takes the same path as a later launch's command line, with
        // its parsing, its raising of "main" and its event. The first element fills the place of
        // the program path, which the link parser skips. gtk is passed twice, as window system and
        // as event sink.
        on_second_instance({"", "--deep-link", link}, gtk, gtk);
    });
    // The window is looked up by its label at each call, so no pointer is kept here that could
    // outlive the window.
    static GtkWindowIcons window_icons(
        [&gtk](const std::string& label) { return gtk.gtk_window(label); });
    static PulseAudioDevices audio;
    static X11IdleSource idle;
    static GamesShortcutGuard shortcut_guard(games);
    // launcher_icon is called inside this initializer, so the icon is installed once per process,
    // when the periphery is first built.
    static PeripheryServices periphery{
        gtk,
        tray,
        notifier,
        window_icons,
        audio,
        idle,
        own_process(),
        shortcut_guard,
        dirs,
        config.identifier,
        launcher_icon(dirs, config.identifier),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }};
    return periphery;
}

// The self-update gets its hold on the rest of the process through three callbacks: let go of the
// instance claim, take it back, and quit.
SelfUpdatePlatform& self_update_platform(const AppConfig& config, Shell& shell, GtkShell& gtk,
                                         const StartFacts& start) {
    static CurlHttpClient http;
    LinuxSelfUpdateOptions options;
    options.user_agent = config.user_agent;
    options.allow_plain_http = settings::ALLOW_PLAIN_HTTP;
    // A program path that could not be read doesn't stop the start: options.program keeps its
    // default value.
    if (start.program) {
        options.program = *start.program;
    }
    // Binds to the RunningInstance itself and not to `start`, which need not exist any more when
    // an update runs.
    options.release_instance = [&instance = start.instance] { instance.release(); };
    // The Status is passed on, so the updater learns when the claim could not be taken back.
    options.take_back_instance = [&instance = start.instance] { return instance.take_back(); };
    options.exit_launcher = [&shell, &gtk] { quit_launcher(shell, gtk); };
    static LinuxSelfUpdate platform(http, own_process(), std::move(options));
    return platform;
}

// Gathers what a game launch needs: services shared with the rest of the process, such as the
// credential store, the folder roots and the own process, and an HTTP client, process table and
// process starter of its own.
const LaunchServices& launch_services(TaskRunner& tasks, Games& games, EventSink& events,
                                      const FolderServices& folders,
                                      const ProcProcessTable::Filter& processes_seen) {
    static CurlHttpClient http;
    // The filter reaches the table at its construction; another processes_seen in a later call
    // would have no effect.
    static ProcProcessTable processes(processes_seen);
    static PosixProcessStarter starter;
    LaunchSettings launch_settings;
    launch_settings.build_lookup.api_base =
        std::string(settings::GAMES_ORIGIN) + std::string(settings::GAMES_API_SUFFIX);
    launch_settings.build_lookup.token_policy = TokenPolicy::from_settings();
    launch_settings.exchange_url =
        std::string(settings::PARTNER_AUTH_BASE) + "/auth/tarnwick/exchange";
    // The reports switch and the evidence folders are given as functions, so they are read when
    // asked for and a change after the start still counts. The user name is read here, once, and
    // is empty when USER is not set.
    ExitServices exits{games,
                       events,
                       [] { return reports::REPORTS_ENABLED.load(); },
                       [] { return reports::evidence_folders_from_environment(); },
                       environment("USER").value_or(""),
                       [&tasks](reports::GameExit exit, std::optional<std::filesystem::path> local,
                                std::optional<std::filesystem::path> documents) {
                           // The exit and both folders are moved on, so the lambda keeps nothing
                           // of them; it holds just the reference to the task runner.
                           reports::collect_crash_after_exit(
                               tasks, std::move(exit), std::move(local), std::move(documents));
                       }};
    // The locals are moved into the static during its one construction. `environment` is passed as
    // the function itself, so the runner settings can look up variables by name.
    static const LaunchServices launch{games,
                                       tasks,
                                       http,
                                       credential_store(),
                                       processes,
                                       system_wait_clock(),
                                       starter,
                                       own_process(),
                                       folders.roots,
                                       folders.links,
                                       RunnerSettings{environment, folders.roots.local_data},
                                       std::move(exits),
                                       std::move(launch_settings)};
    return launch;
}

}  // namespace

// Constructed at the first call, so early steps of the start can use it before the context is
// assembled, and the services built later get the same object.
OwnProcess& own_process() {
    static LinuxOwnProcess process;
    return process;
}

const DesktopDirs& desktop_dirs() {
    static const DesktopDirs dirs = desktop_dirs_from_environment();
    return dirs;
}

AppContext& assemble_app_context(const AppConfig& config, TaskRunner& tasks, Shell& shell,
                                 GtkShell& gtk, const StartFacts& start) {
    const DesktopDirs& dirs = desktop_dirs();
    static const FolderServices& folders = folder_services(config, dirs);
    // Needs the folder roots for its installs file, so it follows the folder services; accounts,
    // periphery and launches then take it by reference.
    static Games games(installs_file(folders.roots));
    static GtkFolderDialog folder_dialog(g_main_context_default(),
                                         [&gtk] { return gtk.gtk_window("main"); });
    static GioReveal reveal;
    static Pending pending;
    // The folder is worked out anew at each call of the lambda. It holds a reference to config,
    // which must therefore outlive the marker.
    static StartHiddenInstallMarker update_marker(
        [&config] { return app_data_folder(desktop_dirs(), config.identifier); });
    // The entries of a braced list are evaluated in order, so accounts are built first, then
    // periphery, self-update and launches. A new entry that depends on one of them must come after
    // it or be built above.
    static AppContext app{config,
                          tasks,
                          shell,
                          gtk,
                          accounts_service(config, tasks, games, gtk),
                          periphery_services(config, games, gtk, dirs),
                          games,
                          folders,
                          folder_dialog,
                          reveal,
                          pending,
                          self_update_platform(config, shell, gtk, start),
                          update_marker,
                          launch_services(tasks, games, gtk, folders, start.processes_seen)};
    return app;
}

}  // namespace tw
