#pragma once
// The process's place in the desktop session: the display it draws on and the signals with
// which the session (or a terminal's Ctrl+C) asks it to end.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tw {

// How the desktop tells the program's windows apart: the program's name (WM_CLASS's instance
// and, under Wayland, the application id, which desktops match to an entry's file name) and the
// class that entries name as StartupWMClass.
struct DesktopIdentity {
    std::string program_name;
    std::string program_class;
    std::string application_name;  // what a desktop shows for the program
};

// Connects to the display under that identity; false when there is none.
bool open_display(int& argc, char**& argv, const DesktopIdentity& identity);

// Every window's icon unless it sets its own: the same picture in several sizes, each a PNG file's
// bytes, so the desktop picks the one that fits. A picture that does not read is left out.
void set_default_window_icons(const std::vector<std::span<const unsigned char>>& pngs);

// SIGTERM, SIGINT and SIGHUP no longer end the process at once: each runs `end` on the main
// loop, which ends the program the orderly way. A signal that comes before the loop runs is
// handled once it does.
void on_end_signals(std::function<void()> end);

}  // namespace tw
