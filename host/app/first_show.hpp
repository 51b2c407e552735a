#pragma once
#include "app/command_line.hpp"
#include "app/start_hidden_marker.hpp"

namespace tw {

// True when the marker says shown or hidden, or any item (program path included) is "--updated".
bool launched_after_update(const CommandLine& args, WindowMarker marker);

// Whether the set-up shows "main". After an update only a "shown" marker with the user not busy
// shows it; otherwise a link or an empty command line shows it, "--minimized" keeps it hidden,
// and everything else shows it.
bool should_show_main_at_start(const CommandLine& args, WindowMarker marker, bool user_busy);

}  // namespace tw
