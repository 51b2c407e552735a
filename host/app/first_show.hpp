#pragma once
#include "app/command_line.hpp"
#include "app/start_hidden_marker.hpp"

namespace tw {

// True when the marker says shown or hidden, or any item (program path included) is "--updated".
bool launched_after_update(const CommandLine& args, WindowMarker marker);

// Whether the set-up shows "main". With no tray showing the icon it always does: a hidden "main"
// could not be brought back. Otherwise, after an update only a "shown" marker with the user not
// busy shows it; else a link or an empty command line shows it, "--minimized" keeps it hidden,
// and everything else shows it.
bool should_show_main_at_start(const CommandLine& args, WindowMarker marker, bool user_busy,
                               bool tray_shown);

}  // namespace tw
