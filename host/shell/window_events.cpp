/*
 * Decides what happens when a window is asked to close or has been destroyed, and hides, shows or
 * quits on behalf of the tray and the commands. Results of the window calls are dropped, so one
 * failed step does not stop the next.
 */
#include "shell/window_events.hpp"

#include <string>

namespace tw {
namespace {

CloseResponse on_close_requested(WindowSystem& windows, Shell& shell, const std::string& label) {
    if (label != MAIN_WINDOW_LABEL || shell.quitting.load() || !shell.close_to_tray.load()) {
        return CloseResponse::Proceed;
    }
    if (!shell.tray_shown.load()) {
        quit_launcher(shell, windows);
        return CloseResponse::Prevent;  // the way out takes the windows down
    }
    (void)windows.hide(label);
    return CloseResponse::Prevent;
}

void on_destroyed(WindowSystem& windows, const std::string& label) {
    if (label != MAIN_WINDOW_LABEL) {
        return;
    }
    // Each window destroyed here may raise its own Destroyed event, which ends at the label check
    // above. An earlier destroy may also have removed a later window, so exists is asked each
    // time.
    for (const std::string& other : windows.labels()) {
        if (other != MAIN_WINDOW_LABEL && windows.exists(other)) {
            (void)windows.destroy(other);
        }
    }
}

}  // namespace

CloseResponse handle_window_event(WindowSystem& windows, Shell& shell, const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::CloseRequested:
            return on_close_requested(windows, shell, event.label);
        case WindowEventKind::Destroyed:
            on_destroyed(windows, event.label);
            return CloseResponse::Proceed;
    }
    return CloseResponse::Proceed;
}

void quit_launcher(Shell& shell, WindowSystem& windows) {
    // Set before the exit, so that a close of "main" during shut-down goes ahead and is not turned
    // into a hide.
    shell.quitting.exchange(true);
    windows.exit(0);
}

void put_main_window_away(Shell& shell, WindowSystem& windows) {
    const std::string label(MAIN_WINDOW_LABEL);
    if (!windows.exists(label)) {
        return;
    }
    // Only a shown tray icon can bring a hidden window back.
    if (shell.tray_shown.load()) {
        (void)windows.hide(label);
    } else {
        (void)windows.minimize(label);
    }
}

void show_main_window(WindowSystem& windows) {
    const std::string label(MAIN_WINDOW_LABEL);
    if (!windows.exists(label)) {
        return;
    }
    (void)windows.show(label);
    (void)windows.unminimize(label);
    (void)windows.focus(label);
}

std::optional<bool> main_window_veto(std::string_view label, bool flag) {
    if (!flag && label == MAIN_WINDOW_LABEL) {
        return false;
    }
    return std::nullopt;
}

}  // namespace tw
