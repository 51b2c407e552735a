#include "platform/gtk/desktop_session.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace tw {

bool open_display(int& argc, char**& argv, const DesktopIdentity& identity) {
    // The name before the toolkit starts, which derives its defaults from it; the class after,
    // since starting sets it anew from the name. Windows take both when they are made.
    g_set_prgname(identity.program_name.c_str());
    g_set_application_name(identity.application_name.c_str());
    if (gtk_init_check(&argc, &argv) == FALSE) {
        return false;
    }
    gdk_set_program_class(identity.program_class.c_str());
    return true;
}

void set_default_window_icons(const std::vector<std::span<const unsigned char>>& pngs) {
    GList* icons = nullptr;
    for (const auto& png : pngs) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (loader == nullptr) {
            continue;
        }
        const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
        // Closed either way: a loader dropped open complains.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (icon != nullptr) {
            icons = g_list_append(icons, g_object_ref(icon));
        }
        g_object_unref(loader);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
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
