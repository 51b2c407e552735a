#pragma once
// The process's place in the desktop session: the display it draws on and the signals with
// which the session (or a terminal's Ctrl+C) asks it to end.
#include <functional>

namespace tw {

// Connects to the display; false when there is none.
bool open_display(int& argc, char**& argv);

// SIGTERM, SIGINT and SIGHUP no longer end the process at once: each runs `end` on the main
// loop, which ends the program the orderly way. A signal that comes before the loop runs is
// handled once it does.
void on_end_signals(std::function<void()> end);

}  // namespace tw
