/*
 * Turns progress counts into JSON events and hands them to an event sink. The download entry point
 * picks the event by whether the target carries a version, builds the matching struct and converts
 * it with to_json. Install progress passes through one shared emitter, which other stages can call
 * directly.
 */
#include "download/progress.hpp"

namespace tw {

Json to_json(const InstallProgress& progress) {
    Json out = Json::object();
    out["game"] = progress.game;
    out["stage"] = progress.stage;
    out["done"] = progress.done;
    out["total"] = progress.total;
    out["speed"] = progress.speed;
    return out;
}

Json to_json(const StageProgress& progress) {
    Json out = Json::object();
    out["game"] = progress.game;
    out["version"] = progress.version;
    out["done"] = progress.done;
    out["total"] = progress.total;
    out["speed"] = progress.speed;
    return out;
}

void emit_install_progress(EventSink& events, const InstallProgress& progress) {
    events.emit("install-progress", to_json(progress));
}

void emit_download_progress(const ProgressTarget& target, std::uint64_t done, std::uint64_t total,
                            double speed) {
    // A target with version "1.2" sends stage-progress, which carries no stage field; without a
    // version the stage is fixed to "downloading".
    if (target.version) {
        target.events.emit("stage-progress", to_json(StageProgress{target.game, *target.version,
                                                                   done, total, speed}));
    } else {
        emit_install_progress(target.events,
                              InstallProgress{target.game, "downloading", done, total, speed});
    }
}

}  // namespace tw
