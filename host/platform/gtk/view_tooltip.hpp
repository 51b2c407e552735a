#pragma once
// A web view's tooltip names the element the pointer rested on. When the window changes state
// or size, the page moves under a still pointer: a tooltip on screen would stay there, and one
// GTK is about to show (the pointer moved a little just before) would come up for the element
// that was there before, naming a button that is somewhere else. Until the pointer moves over
// the view again, the page cannot tell what lies under it, so no tooltip is shown.
#include <gtk/gtk.h>

namespace tw {

// Once per view.
void attach_view_tooltip_hold(GtkWidget* view);

// Takes the view's tooltip off the screen and holds tooltips back until the next motion over
// the view.
void hide_view_tooltip(GtkWidget* view);

}  // namespace tw
