/*
 * Decides by comparing names alone, with no state, so the answers are the same on any thread.
 */
#include "platform/bridge_rules.hpp"

#include <algorithm>
#include <array>

namespace tw {

bool is_launcher_event_name(std::string_view event) {
    // Matches are exact and case-sensitive; a tenth name needs the array size raised.
    static constexpr std::array<std::string_view, 9> host_events = {
        "install-progress", "stage-progress", "game-exited",   "play-request",        "deep-link",
        "tray-play-game",   "tray-settings",  "tray-sign-out", "auth-signed-in-late",
    };
    return event.starts_with("window-") ||
           std::ranges::find(host_events, event) != host_events.end();
}

bool window_op_may_target(std::string_view caller, std::string_view op, std::string_view target) {
    // "main" passes before the operation is even looked at.
    if (caller == "main" || target == caller)
        return true;
    return op == "window.exists" || op == "window.labels";
}

}  // namespace tw
