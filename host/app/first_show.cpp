/*
 * Decides from the arguments, the update marker, the user's state and the tray whether the main
 * window appears at start. The checks run from strongest to weakest, so their order is part of the
 * rule.
 */
#include "app/first_show.hpp"

namespace tw {

bool launched_after_update(const CommandLine& args, WindowMarker marker) {
    return marker != WindowMarker::None || has_switch(args, "--updated");
}

bool should_show_main_at_start(const CommandLine& args, WindowMarker marker, bool user_busy,
                               bool tray_shown) {
    if (!tray_shown) {
        return true;
    }
    if (launched_after_update(args, marker)) {
        return marker == WindowMarker::Shown && !user_busy;
    }
    if (has_deep_link_arg(args) || args.empty()) {
        return true;
    }
    return !has_switch(args, "--minimized");
}

}  // namespace tw
