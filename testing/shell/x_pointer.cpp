/*
 * Sends synthetic pointer events to the X server behind GDK's default display. Each public
 * function gets that display from one shared helper and returns false, with nothing sent, if there
 * is none. True means the events went out, not that a window has handled them.
 */
#include "x_pointer.hpp"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace selftest {

namespace {

Display* xtest_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    // Only valid for an X11 display, hence the test above; under Wayland the helper returns null.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(x, &event_base, &error_base, &major, &minor) ? x : nullptr;
}

}  // namespace

bool x_click(int root_x, int root_y, unsigned button) {
    Display* x = xtest_display();
    if (x == nullptr)
        return false;
    // Button events carry no position, so the motion must come first. Screen -1 means the one the
    // pointer is on.
    XTestFakeMotionEvent(x, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(x, button, True, CurrentTime);
    XTestFakeButtonEvent(x, button, False, CurrentTime);
    // Without the flush the events could wait in Xlib's output buffer.
    XFlush(x);
    return true;
}

bool x_move(int root_x, int root_y) {
    Display* x = xtest_display();
    if (x == nullptr)
        return false;
    XTestFakeMotionEvent(x, -1, root_x, root_y, CurrentTime);
    XFlush(x);
    return true;
}

bool x_button(unsigned button, bool pressed) {
    Display* x = xtest_display();
    if (x == nullptr)
        return false;
    XTestFakeButtonEvent(x, button, pressed ? True : False, CurrentTime);
    XFlush(x);
    return true;
}

}  // namespace selftest
