// The yardstick of the shell benchmark: the least a WebKitGTK program does to show a page from
// a custom scheme. One window of the launcher's size, a default web context, the trivial page
// served from memory under the launcher's scheme and host. It reports when its heading is drawn
// and then runs until it is ended.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "heading_probe.hpp"

namespace {

const std::string kPage =
    std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
    tw::bench::kSignInHeading + "</title></head><body><h1>" + tw::bench::kSignInHeading +
    "</h1></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(
        kPage.data(), static_cast<gssize>(kPage.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(kPage.size()),
                                     "text/html");
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "twapp", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "twapp");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 900);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, "twapp://app.tarnwick.ui/index.html");
    tw::bench::when_heading_drawn(
        view, [] { tw::bench::report("drawn " + std::to_string(tw::bench::monotonic_ns())); });
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
