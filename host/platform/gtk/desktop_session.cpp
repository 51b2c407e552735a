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

std::future<WindowIcons> WindowIcons::read_beside(
    std::vector<std::span<const unsigned char>> pngs) {
    // The picture types are registered here first. Registered on the reading thread while the
    // toolkit's start initialises the window class, which needs the picture type too, the two
    // threads wait for each other in the type system for ever: a start that never shows.
    g_type_class_unref(g_type_class_ref(GDK_TYPE_PIXBUF_LOADER));
    g_type_ensure(GDK_TYPE_PIXBUF);
    return std::async(std::launch::async, [pngs = std::move(pngs)] { return read(pngs); });
}

WindowIcons WindowIcons::read(const std::vector<std::span<const unsigned char>>& pngs) {
    GList* pictures = nullptr;
    for (const auto& png : pngs) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (loader == nullptr) {
            continue;
        }
        const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
        // Closed either way: a loader dropped open complains.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* picture = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (picture != nullptr) {
            pictures = g_list_append(pictures, g_object_ref(picture));
        }
        g_object_unref(loader);
    }
    WindowIcons icons;
    icons.pictures_ = std::shared_ptr<void>(
        pictures, [](void* list) { g_list_free_full(static_cast<GList*>(list), g_object_unref); });
    return icons;
}

std::size_t WindowIcons::count() const {
    return g_list_length(static_cast<GList*>(pictures_.get()));
}

void set_default_window_icons(const WindowIcons& icons) {
    gtk_window_set_default_icon_list(static_cast<GList*>(icons.pictures_.get()));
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
