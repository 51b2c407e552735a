#pragma once
// The process's place in the desktop session: the display it draws on and the signals with
// which the session (or a terminal's Ctrl+C) asks it to end.
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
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

// The windows' icon: the same picture in several sizes, each read from a PNG file's bytes, so the
// desktop picks the one that fits. Reading the largest takes milliseconds: it can happen on
// another thread while the toolkit starts.
class WindowIcons {
  public:
    // From any thread, no toolkit call; a picture that does not read is left out.
    static WindowIcons read(const std::vector<std::span<const unsigned char>>& pngs);
    // The same on a thread of its own, started from the thread that then starts the toolkit.
    static std::future<WindowIcons> read_beside(std::vector<std::span<const unsigned char>> pngs);
    std::size_t count() const;

  private:
    friend void set_default_window_icons(const WindowIcons& icons);
    std::shared_ptr<void> pictures_;  // the list of pictures, let go with the last copy
};

// Every window's icon unless it sets its own. Before the windows are made: one realized before
// keeps showing none.
void set_default_window_icons(const WindowIcons& icons);

// SIGTERM, SIGINT and SIGHUP no longer end the process at once: each runs `end` on the main
// loop, which ends the program the orderly way. A signal that comes before the loop runs is
// handled once it does.
void on_end_signals(std::function<void()> end);

}  // namespace tw
