/*
 * Waits for a started game's process and winds the session down once it ends. start_exit_watch
 * moves the session's data into a detached thread, which runs watch_game_exit: it turns the
 * process's end into an exit code, closes the kept files, updates the shared Games state, emits
 * the event and then, with reports on, passes the session to collect_crash. The Games and
 * EventSink behind the services are held by reference, so they must outlive every such thread.
 */
#include "games/launch/exit_watch.hpp"

#include <csignal>
#include <thread>

#include "common/json.hpp"
#include "games/games_state.hpp"

namespace tw {

std::optional<std::int32_t> exit_code_of(const ProcessEnd& end) {
    if (end.exit_status) {
        return *end.exit_status;
    }
    if (!end.signal) {
        return std::nullopt;
    }
    // The cast keeps the 32 bits and changes only the sign: 0xC0000005 becomes -1073741819.
    auto windows = [](std::uint32_t code) { return static_cast<std::int32_t>(code); };
    switch (*end.signal) {
        case SIGSEGV:
        case SIGBUS:
            return windows(0xC0000005u);
        case SIGILL:
            return windows(0xC000001Du);
        case SIGFPE:
            return windows(0xC0000094u);
        case SIGABRT:
            return windows(0xC0000409u);
        case SIGKILL:
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
            return 1;
        default:
            // For example SIGPIPE, 13 on Linux, gives 141, the number a shell reports.
            return 128 + *end.signal;
    }
}

reports::EvidenceFolders prefix_folders(const std::filesystem::path& prefix,
                                        const std::string& user) {
    // The name must be a single path component; a slash or ".." would lead out of the prefix's
    // users folder. A refused name gives no folders at all.
    if (user.empty() || user.find('/') != std::string::npos || user == "." || user == "..") {
        return {};
    }
    const auto home = prefix / "drive_c" / "users" / user;
    return reports::EvidenceFolders{home / "AppData" / "Local", home / "Documents"};
}

void watch_game_exit(ExitWatch watch, const ExitServices& services) {
    const std::optional<std::int32_t> code = exit_code_of(watch.child->wait());
    // Closed before the game leaves the bookkeeping, so whoever sees it as ended no longer meets
    // these open files.
    watch.kept_files.clear();
    services.games.mark_exited(watch.game);
    try {
        services.events.emit("game-exited", Json{{"game", watch.game},
                                                 {"code", code ? Json(*code) : Json(nullptr)}});
    } catch (...) {
        // The bookkeeping is done; an event that cannot go out changes nothing.
    }
    if (!services.reports_enabled || !services.reports_enabled()) {
        return;
    }
    reports::GameExit exit{watch.game, watch.install_dir, watch.game_version, watch.channel,
                           code,       watch.started};
    const reports::EvidenceFolders folders =
        watch.wine_prefix ? prefix_folders(*watch.wine_prefix, services.user_name)
                          : services.user_folders();
    services.collect_crash(std::move(exit), folders.local_app_data, folders.documents);
}

void start_exit_watch(ExitWatch watch, ExitServices services) {
    std::thread([watch = std::move(watch), services = std::move(services)]() mutable {
        watch_game_exit(std::move(watch), services);
    }).detach();
}

}  // namespace tw
