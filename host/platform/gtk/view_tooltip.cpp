#include "platform/gtk/view_tooltip.hpp"

namespace tw {

namespace {

constexpr const char* kHeldKey = "tw-tooltip-held";

bool held(GtkWidget* view) {
    return g_object_get_data(G_OBJECT(view), kHeldKey) != nullptr;
}

void set_held(GtkWidget* view, bool on) {
    g_object_set_data(G_OBJECT(view), kHeldKey, on ? GINT_TO_POINTER(1) : nullptr);
}

// Runs before the view's own answer, which would still give the old element's title.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
    if (!held(view))
        return FALSE;
    g_signal_stop_emission_by_name(view, "query-tooltip");
    return FALSE;
}

// A motion reaches the page too, which then names what is under the pointer: tooltips may come
// again.
gboolean on_motion(GtkWidget* view, GdkEventMotion*, gpointer) {
    set_held(view, false);
    return FALSE;
}

}  // namespace

void attach_view_tooltip_hold(GtkWidget* view) {
    g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
}

void hide_view_tooltip(GtkWidget* view) {
    set_held(view, true);
    // GTK has no call that hides a tooltip; a query that no widget answers takes it down.
    if (gtk_widget_get_has_tooltip(view))
        gtk_tooltip_trigger_tooltip_query(gtk_widget_get_display(view));
}

}  // namespace tw
