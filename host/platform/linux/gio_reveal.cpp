/*
 * Shows a folder in the desktop's file manager. The path is first turned into a file URI;
 * show_items then asks the file manager over the session bus, and only when that fails does GIO
 * launch the default handler for the same URI.
 */
#include "platform/linux/gio_reveal.hpp"

#include <gio/gio.h>

#include <string>

namespace tw {
namespace {

// Copies the text before g_clear_error frees it and sets the caller's pointer back to null.
std::string take_message(GError*& error, const char* otherwise) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : otherwise;
    g_clear_error(&error);
    return text;
}

bool show_items(const char* uri, int timeout_ms) {
    GError* error = nullptr;
    // The timeout covers only the ShowItems call further down, not this connection.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    const char* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace

Status GioReveal::reveal(const std::filesystem::path& folder) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) {
        return fail(take_message(error, "the folder has no file address"));
    }
    const std::string address = uri;
    g_free(uri);
    if (show_items(address.c_str(), static_cast<int>(timeout_.count()))) {
        return {};
    }
    // GLib needs error to be null here; it still is, because the URI conversion succeeded and
    // show_items keeps its own.
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        return {};
    }
    return fail(take_message(error, "no file manager could show the folder"));
}

}  // namespace tw
