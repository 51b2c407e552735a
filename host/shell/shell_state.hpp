#pragma once
// The host core's managed state: what the tray shows and the window-closing flags.
#include <atomic>
#include <mutex>
#include <vector>

#include "shell/tray_game.hpp"

namespace tw {

struct TrayState {
    std::vector<TrayGame> games;
    bool signed_in = false;

    bool operator==(const TrayState&) const = default;
};

struct Shell {
    std::mutex tray_mutex;
    TrayState tray;                         // guarded by tray_mutex
    std::atomic<bool> close_to_tray{true};  // closing "main" hides it instead
    std::atomic<bool> quitting{false};      // on the way out: closing "main" is not intercepted
    std::atomic<bool> after_update{false};  // this process was started by an update
    // A tray host shows the icon now, so a hidden "main" can be brought back from it.
    std::atomic<bool> tray_shown{false};

    TrayState tray_copy() {
        std::lock_guard lock(tray_mutex);
        return tray;
    }
};

}  // namespace tw
