/*
 * Tells whether a client owns the X11 tray selection of the default screen, `_NET_SYSTEM_TRAY_S0`
 * for screen 0. Without a display, on one that is not X11, or in a build without X11, the answer
 * is false.
 */
#include "platform/gtk/xembed_tray.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>

namespace tw {

bool xembed_tray_present() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
    const Atom selection = gdk_x11_get_xatom_by_name_for_display(display, name.c_str());
    return XGetSelectionOwner(xdisplay, selection) != None;
#else
    return false;
#endif
}

}  // namespace tw
