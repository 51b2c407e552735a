/*
 * Lays four invisible input windows along a window's edges and turns presses on them into resize
 * drags. Realising the window creates the strips and unrealising destroys them; in between, each
 * size, state or content-map signal leads to `place`, which moves, raises or hides them. Pointer
 * events on a strip are translated to window coordinates, matched to an edge, and then set the
 * cursor or start the drag. The handlers share one Band, stored on the window, and rely on its
 * being there before they are connected.
 */
#include "platform/gtk/window_resize_border.hpp"

#include <array>
#include <optional>
#include <string>

#include "platform/resize_border.hpp"

namespace tw {

namespace {

constexpr const char* kBandKey = "tw-resize-border";

// Deleted along with the window it is stored on. The strips are null before the window is realised
// and after it is unrealised; on_unrealize destroys them, not the destructor. The cursors are kept
// across a new realise.
struct Band {
    GtkWidget* window = nullptr;
    bool maximized = false;
    bool fullscreen = false;
    std::array<GdkWindow*, 4> strips{};
    // What each strip shows now, so a motion that stays on one edge sets nothing.
    std::array<std::optional<ResizeEdge>, 4> shown{};
    // Indexed by the ResizeEdge value and filled on first use by cursor_for; each entry holds one
    // reference.
    std::array<GdkCursor*, 8> cursors{};

    ~Band() {
        for (GdkCursor* cursor : cursors) {
            if (cursor != nullptr)
                g_object_unref(cursor);
        }
    }
};

Band* band_of(GtkWidget* window) {
    return static_cast<Band*>(g_object_get_data(G_OBJECT(window), kBandKey));
}

GdkWindowEdge gdk_edge(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::North:
            return GDK_WINDOW_EDGE_NORTH;
        case ResizeEdge::South:
            return GDK_WINDOW_EDGE_SOUTH;
        case ResizeEdge::East:
            return GDK_WINDOW_EDGE_EAST;
        case ResizeEdge::West:
            return GDK_WINDOW_EDGE_WEST;
        case ResizeEdge::NorthEast:
            return GDK_WINDOW_EDGE_NORTH_EAST;
        case ResizeEdge::NorthWest:
            return GDK_WINDOW_EDGE_NORTH_WEST;
        case ResizeEdge::SouthEast:
            return GDK_WINDOW_EDGE_SOUTH_EAST;
        case ResizeEdge::SouthWest:
            return GDK_WINDOW_EDGE_SOUTH_WEST;
    }
    // Reached only by a value outside the eight edges, since each of them returns above.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Resizable and decorated are read from GTK at each call, while maximized and fullscreen are as
// the last window-state event left them.
bool active(const Band& band) {
    GtkWindow* window = GTK_WINDOW(band.window);
    return resize_border_active({.resizable = gtk_window_get_resizable(window) != 0,
                                 .decorated = gtk_window_get_decorated(window) != 0,
                                 .maximized = band.maximized,
                                 .fullscreen = band.fullscreen});
}

// Shown again on every placing: showing raises a strip, and the content's own input window,
// mapped later or again, would otherwise lie above it and take the press.
void place(Band& band) {
    // A size or map signal can come while the window is not realised. The strips are created and
    // cleared together, so the first one stands for all.
    if (band.strips[0] == nullptr)
        return;
    const WindowSize size{gtk_widget_get_allocated_width(band.window),
                          gtk_widget_get_allocated_height(band.window)};
    const bool on = active(band);
    const auto rects = resize_strips(size);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const WindowRect& r = rects[i];
        // Hidden strips take no events, so the pointer reaches the page at the edges again.
        if (!on || r.size.width <= 0 || r.size.height <= 0) {
            gdk_window_hide(band.strips[i]);
            continue;
        }
        gdk_window_move_resize(band.strips[i], r.origin.x, r.origin.y, r.size.width, r.size.height);
        gdk_window_show(band.strips[i]);
    }
}

// The strip an event came through, if it is one of the band's.
std::optional<std::size_t> strip_of(const Band& band, GdkWindow* window) {
    for (std::size_t i = 0; i < band.strips.size(); ++i) {
        // The null check keeps an event without a window from matching a strip that does not exist
        // yet.
        if (band.strips[i] != nullptr && band.strips[i] == window)
            return i;
    }
    return std::nullopt;
}

std::optional<ResizeEdge> edge_under(const Band& band, std::size_t strip, double x, double y) {
    int strip_x = 0, strip_y = 0;
    // Event coordinates count from the strip's corner, the edge test from the window's. For a
    // strip at (0, 590), an event at (12.7, 3.2) becomes (12, 593).
    gdk_window_get_position(band.strips[strip], &strip_x, &strip_y);
    const WindowSize size{gtk_widget_get_allocated_width(band.window),
                          gtk_widget_get_allocated_height(band.window)};
    return resize_edge_at({strip_x + static_cast<int>(x), strip_y + static_cast<int>(y)}, size);
}

GdkCursor* cursor_for(Band& band, ResizeEdge edge) {
    GdkCursor*& cursor = band.cursors[static_cast<std::size_t>(edge)];
    if (cursor == nullptr) {
        const std::string name(resize_cursor_name(edge));
        cursor = gdk_cursor_new_from_name(gtk_widget_get_display(band.window), name.c_str());
    }
    return cursor;
}

void show_cursor(Band& band, std::size_t strip, double x, double y) {
    const auto edge = edge_under(band, strip, x, y);
    // One strip can cover more than one edge zone, so the edge is worked out at each motion. An
    // empty edge clears the cursor, and the strip then shows its parent's.
    if (edge == band.shown[strip])
        return;
    band.shown[strip] = edge;
    gdk_window_set_cursor(band.strips[strip], edge ? cursor_for(band, *edge) : nullptr);
}

void on_realize(GtkWidget* widget, gpointer) {
    Band* band = band_of(widget);
    // Input-only windows draw nothing, so the page stays visible beneath them. The 1 by 1 size is
    // only a start; `place` gives the real one.
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.width = 1;
    attributes.height = 1;
    attributes.event_mask = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                            GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
    for (GdkWindow*& strip : band->strips) {
        strip = gdk_window_new(gtk_widget_get_window(widget), &attributes, 0);
        // Their events then reach the window's own handlers below.
        gtk_widget_register_window(widget, strip);
    }
    // New strips have no cursor. Values left from an earlier realise would make show_cursor think
    // the right one was already set.
    band->shown = {};
    place(*band);
}

void on_unrealize(GtkWidget* widget, gpointer) {
    Band* band = band_of(widget);
    for (GdkWindow*& strip : band->strips) {
        if (strip == nullptr)
            continue;
        gtk_widget_unregister_window(widget, strip);
        gdk_window_destroy(strip);
        // Null makes `place` do nothing until the next realise creates new strips.
        strip = nullptr;
    }
}

void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer) {
    place(*band_of(widget));
}

void on_content_map(GtkWidget*, gpointer data) {
    place(*band_of(GTK_WIDGET(data)));
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    Band* band = band_of(widget);
    // Stored before placing, because `place` reads both flags through `active`: maximising hides
    // the strips, restoring shows them again.
    band->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    band->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    place(*band);
    return FALSE;
}

// The band's cursor follows the pointer, so a corner shows as a corner before the press.
gboolean follow_pointer(GtkWidget* widget, GdkWindow* window, double x, double y) {
    Band* band = band_of(widget);
    const auto strip = strip_of(*band, window);
    // FALSE passes events from other windows on to their usual handling; only those of a strip are
    // used up here.
    if (!strip)
        return FALSE;
    show_cursor(*band, *strip, x, y);
    return TRUE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    return follow_pointer(widget, event->window, event->x, event->y);
}

gboolean on_enter(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
    return follow_pointer(widget, event->window, event->x, event->y);
}

// Every press on the band is the band's: the page under it never sees it.
gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
    Band* band = band_of(widget);
    const auto strip = strip_of(*band, event->window);
    if (!strip)
        return FALSE;
    const auto edge = edge_under(*band, *strip, event->x, event->y);
    // A double click also brings a GDK_2BUTTON_PRESS, which must not start a second drag. `active`
    // is asked again because resizable or decorated may have changed since the strips were last
    // placed.
    if (edge && event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
        active(*band)) {
        // The drag takes root coordinates, not the strip's, together with the button and time of
        // the press it continues.
        gtk_window_begin_resize_drag(
            GTK_WINDOW(widget), gdk_edge(*edge), static_cast<gint>(event->button),
            static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    }
    return TRUE;
}

}  // namespace

void attach_resize_border(GtkWindow* window, GtkWidget* content) {
    auto* band = new Band;
    band->window = GTK_WIDGET(window);
    g_object_set_data_full(G_OBJECT(window), kBandKey, band,
                           [](gpointer data) { delete static_cast<Band*>(data); });
    // The "after" handlers run once GTK's own handling is done, so the window's GdkWindow exists,
    // the new size is set and the content is mapped. The unrealize handler runs before GTK's own,
    // while the parent of the strips is still there.
    g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
    g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), nullptr);
    g_signal_connect_after(window, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(on_enter), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect_after(content, "map", G_CALLBACK(on_content_map), window);
}

}  // namespace tw
