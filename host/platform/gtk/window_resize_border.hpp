#pragma once
// The edges of a frameless window that a pointer can grab: input-only strips over the inside of
// the window's edges (no window manager offers an edge of an undecorated window), each showing
// the resize cursor of the spot under the pointer and handing a press to the window manager's
// resize, or GDK's own where no window manager takes it. They stand aside while the window is
// maximised or full screen; a fixed-size or decorated window gets none.
#include <gtk/gtk.h>

namespace tw {

// Once, before the window is realised; `content` is its child, whose own input window the
// strips must stay above.
void attach_resize_border(GtkWindow* window, GtkWidget* content);

}  // namespace tw
