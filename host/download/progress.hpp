#pragma once
// The progress events of downloads: "install-progress" and, for pre-release downloads,
// "stage-progress".
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "platform/event_sink.hpp"

namespace tw {

struct InstallProgress {
    std::string game;
    std::string stage;  // "downloading", "verifying", "copying"
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double speed = 0;  // bytes per second
};

struct StageProgress {
    std::string game;
    std::string version;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double speed = 0;
};

Json to_json(const InstallProgress& progress);
Json to_json(const StageProgress& progress);

void emit_install_progress(EventSink& events, const InstallProgress& progress);

// Who hears of a run: the game id and, for a pre-release download, the version being staged.
struct ProgressTarget {
    EventSink& events;
    std::string game;
    std::optional<std::string> version;
};

// "install-progress" with stage "downloading", or "stage-progress" when a version is staged.
void emit_download_progress(const ProgressTarget& target, std::uint64_t done, std::uint64_t total,
                            double speed);

}  // namespace tw
