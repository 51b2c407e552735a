#include "platform/gtk/desktop_session.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace tw {

bool open_display(int& argc, char**& argv) {
    return gtk_init_check(&argc, &argv) != FALSE;
}

void on_end_signals(std::function<void()> end) {
    // Never freed: the handler serves the whole process.
    auto* handler = new std::function<void()>(std::move(end));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_CONTINUE;
            },
            handler);
    }
}

}  // namespace tw
