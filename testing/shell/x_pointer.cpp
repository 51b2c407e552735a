#include "x_pointer.hpp"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace selftest {

bool x_click(int root_x, int root_y, unsigned button) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event_base, &error_base, &major, &minor))
        return false;
    XTestFakeMotionEvent(x, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(x, button, True, CurrentTime);
    XTestFakeButtonEvent(x, button, False, CurrentTime);
    XFlush(x);
    return true;
}

}  // namespace selftest
