#pragma once
// Every started game gets a thread of its own that waits for the process to end, then releases
// the files the launch kept open, takes the game out of the running bookkeeping, tells the page
// with "game-exited" and, with reports on, hands the session to crash collection.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_sink.hpp"
#include "platform/file_handle.hpp"
#include "platform/process_starter.hpp"
#include "reports/crash_collector.hpp"
#include "reports/evidence_folders.hpp"

namespace tw {

class Games;

struct ExitWatch {
    std::unique_ptr<ChildProcess> child;
    std::vector<FileHandle> kept_files;
    std::string game;
    std::filesystem::path install_dir;
    std::optional<std::string> game_version;
    std::string channel;        // the launch's channel label
    std::uint64_t started = 0;  // 100 ns ticks since 1601-01-01 UTC, just before the start
    // The compatibility runner's prefix, when the game runs through it: a Windows game writes
    // its crash evidence into the prefix's own user folders.
    std::optional<std::filesystem::path> wine_prefix;
};

using CollectCrash = std::function<void(reports::GameExit, std::optional<std::filesystem::path>,
                                        std::optional<std::filesystem::path>)>;

struct ExitServices {
    Games& games;
    EventSink& events;
    std::function<bool()> reports_enabled;
    // The user's local data folder ($XDG_DATA_HOME) and Documents folder.
    std::function<reports::EvidenceFolders()> user_folders;
    std::string user_name;  // names the user's folder inside a prefix
    CollectCrash collect_crash;
};

// How a death reads as an exit code, as crash reports know them from Windows: SIGSEGV and
// SIGBUS 0xC0000005, SIGILL 0xC000001D, SIGFPE 0xC0000094, SIGABRT 0xC0000409 (each as a signed
// 32-bit number), SIGKILL, SIGTERM, SIGINT and SIGHUP 1 (ended by someone), any other signal
// 128 + its number. None when the end could not be read.
std::optional<std::int32_t> exit_code_of(const ProcessEnd& end);

// drive_c/users/<user>/AppData/Local and drive_c/users/<user>/Documents of the prefix.
reports::EvidenceFolders prefix_folders(const std::filesystem::path& prefix,
                                        const std::string& user);

// The body of the watcher thread.
void watch_game_exit(ExitWatch watch, const ExitServices& services);

// Starts the watcher thread; nothing joins it.
void start_exit_watch(ExitWatch watch, ExitServices services);

}  // namespace tw
