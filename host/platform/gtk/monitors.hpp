#pragma once
// The display's monitors as the page reads them: position, size and work area in device
// pixels, the scale factor and the model name.
#include <gtk/gtk.h>

#include "common/json.hpp"

namespace tw {

Json monitors_json();
// Null when the display names no primary monitor.
Json primary_monitor_json();
Json monitor_of_window_json(GtkWidget* window);

}  // namespace tw
