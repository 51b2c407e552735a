#pragma once
// What the shell keeps per window; shared by the shell's sources only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <stop_token>
#include <string>

#include "platform/gtk/gtk_shell.hpp"

namespace tw {

// The press that a page-started move or resize continues from.
struct LastPress {
    guint button = 0;
    gint root_x = 0, root_y = 0;
    guint32 time = 0;
    bool valid = false;
};

struct GtkShell::Window {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool maximizable = true;
    bool closing = false;  // a destroy is under way: ignore further requests
    LastPress last_press;
    WindowPoint last_position{-1, -1};
    WindowSize last_size{-1, -1};
    // Where the page asked the window to open: window managers may place a window themselves
    // when it maps, so the position is given once more after the first map.
    std::optional<WindowPoint> asked_position;
    std::stop_source fetches;  // stopped when the window goes: its page fetches end with it
    // The timer that shows the view should its page never finish loading. It names the window by
    // its label, so it goes with the window: a later window of that label, or no shell at all,
    // must not meet it.
    guint show_view_timer = 0;

    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() {
        if (show_view_timer != 0)
            g_source_remove(show_view_timer);
    }
};

}  // namespace tw
