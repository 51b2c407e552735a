/*
 * Turns GDK's monitors into the JSON a page reads. The three entry points differ only in how they
 * pick a monitor; each hands it to monitor_json, which answers JSON null for a null monitor, so
 * only a missing display or GdkWindow needs its own check.
 */
#include "platform/gtk/monitors.hpp"

namespace tw {
namespace {

Json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr)
        return Json(nullptr);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    // GDK 3 reports geometry in logical pixels, so multiplying by the scale gives device pixels: a
    // monitor 1920 wide at scale 2 is reported as 3840.
    const auto rect = [scale](const GdkRectangle& r) {
        return std::pair{Json{{"x", r.x * scale}, {"y", r.y * scale}},
                         Json{{"width", r.width * scale}, {"height", r.height * scale}}};
    };
    const auto [position, size] = rect(geometry);
    const auto [work_position, work_size] = rect(work);
    return Json{{"name", model != nullptr ? Json(model) : Json(nullptr)},
                {"position", position},
                {"size", size},
                {"workArea", {{"position", work_position}, {"size", work_size}}},
                {"scaleFactor", static_cast<double>(scale)}};
}

}  // namespace

Json monitors_json() {
    Json list = Json::array();
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

Json primary_monitor_json() {
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr ? Json(nullptr)
                              : monitor_json(gdk_display_get_primary_monitor(display));
}

Json monitor_of_window_json(GtkWidget* window) {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* gdk = gtk_widget_get_window(window);
    // A widget has no GdkWindow until it is realized, so a window asked about before that has a
    // null monitor.
    if (display == nullptr || gdk == nullptr)
        return Json(nullptr);
    return monitor_json(gdk_display_get_monitor_at_window(display, gdk));
}

}  // namespace tw
