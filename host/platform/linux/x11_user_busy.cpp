/*
 * Tells whether the active window is full screen and belongs to another process, asking the X
 * server through window-manager properties. Each query opens its own display connection and swaps
 * in a tolerant error handler for its duration. Whatever cannot be read counts as not busy, except
 * a missing process id.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/user_busy.hpp"

namespace tw {
namespace {

// A window may vanish between two queries; Xlib's default handler would end the process.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// Returns the property's items, or an empty vector when the name, window or property is missing or
// its type differs from the one asked for.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // True means only look up: an atom no client has created yet gives None, so no window can
    // carry that property.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None || XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual,
                                           &format, &count, &after, &data) != Success) {
        return {};
    }
    std::vector<unsigned long> out;
    if (data != nullptr && format == 32 && actual == type) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading them
        // as 32-bit integers would give wrong values.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data != nullptr)
        XFree(data);
    return out;
}

bool active_window_is_foreign_full_screen(Display* display) {
    const auto active =
        property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active[0] == None)
        return false;
    const Window window = active[0];
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (full_screen == None)
        return false;
    bool is_full_screen = false;
    for (unsigned long state : property(display, window, "_NET_WM_STATE", XA_ATOM)) {
        is_full_screen = is_full_screen || state == full_screen;
    }
    if (!is_full_screen)
        return false;
    const auto pid = property(display, window, "_NET_WM_PID", XA_CARDINAL);
    // A window that states no process id is taken as foreign.
    return pid.empty() || pid[0] != static_cast<unsigned long>(getpid());
}

}  // namespace

bool user_is_busy() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    auto* previous = XSetErrorHandler(ignore_x_error);
    const bool busy = active_window_is_foreign_full_screen(display);
    // Errors arrive asynchronously; the sync brings in pending ones while the tolerant handler is
    // still set.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return busy;
}

}  // namespace tw
