#pragma once
// After a game started by the launcher has ended, the evidence it left on disk (crash folders,
// game logs, error files, the launcher script's logs) becomes one report. A clean exit without
// evidence gives nothing; every file-system problem counts as nothing found there.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/evidence_files.hpp"
#include "platform/task_runner.hpp"
#include "reports/report.hpp"

namespace tw::reports {

// What the exit watch hands over about a finished game session.
struct GameExit {
    std::string game;
    std::filesystem::path install_dir;
    std::optional<std::string> game_version;
    std::optional<std::string> channel;
    std::optional<std::int32_t> exit_code;
    std::uint64_t started = 0;  // 100 ns ticks since 1601-01-01 UTC, taken right before the start
};

inline constexpr std::chrono::milliseconds CRASH_COLLECTION_LIMIT{10'000};

std::optional<Report> collect_game_crash(EvidenceFiles& files, const GameExit& exit,
                                         const std::optional<std::filesystem::path>& local_app_data,
                                         const std::optional<std::filesystem::path>& documents);

struct CrashCollectionDeps {
    std::shared_ptr<EvidenceFiles> files;
    std::chrono::milliseconds limit = CRASH_COLLECTION_LIMIT;
};

// Starts the collection on the blocking pool; a report it gives within the limit is queued
// (waking the uploader when it was stored). Never awaited.
void collect_crash_after_exit(TaskRunner& tasks, GameExit exit,
                              std::optional<std::filesystem::path> local_app_data,
                              std::optional<std::filesystem::path> documents);
void collect_crash_after_exit(TaskRunner& tasks, GameExit exit,
                              std::optional<std::filesystem::path> local_app_data,
                              std::optional<std::filesystem::path> documents,
                              CrashCollectionDeps deps);

}  // namespace tw::reports
