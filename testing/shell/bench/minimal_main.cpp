// The yardstick of the shell benchmark: the least a WebKitGTK program does to show a page from
// a custom scheme. One window of the launcher's size, a default web context, the trivial page
// served from memory under the launcher's scheme and host. With TW_BENCH_PAINT=as-launcher it
// paints as the launcher chooses to on this machine (without compositing when there is no GPU). It
// reports when its heading is drawn and then runs until it is ended. With TW_BENCH_ROUND_TRIPS=<n>
// the page then posts n + 1 messages in a row, each a JSON text as the launcher's bridge sends, to
// a handler that answers at once on the main thread with the bridge's empty answer: the engine's
// part of a round trip, which the launcher's bridge figure includes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "heading_probe.hpp"
#include "platform/gtk/graphics_device.hpp"

namespace {

const std::string kPage =
    std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
    tw::bench::kSignInHeading + "</title></head><body><h1>" + tw::bench::kSignInHeading +
    "</h1></body></html>";

constexpr const char* kHandler = "benchEcho";  // the name kCalls posts to

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(
        kPage.data(), static_cast<gssize>(kPage.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(kPage.size()),
                                     "text/html");
    g_object_unref(stream);
}

std::vector<std::int64_t>& arrivals() {
    static std::vector<std::int64_t> times;
    return times;
}

gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
              gpointer) {
    arrivals().push_back(tw::bench::monotonic_ns());
    JSCValue* answer =
        jsc_value_new_string(jsc_value_get_context(value), R"({"ok":true,"value":null})");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

constexpr const char* kCalls = R"JS(
const handler = window.webkit.messageHandlers.benchEcho;
for (let i = 0; i <= calls; i++) {
  const text = await handler.postMessage(
    JSON.stringify({ kind: 'invoke', cmd: 'start_play_request', args: {} }));
  if (!JSON.parse(text).ok) throw new Error('no answer');
}
return 0;
)JS";

}  // namespace

int main(int argc, char** argv) {
    tw::bench::host_step("host: main() entered");
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "twapp", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "twapp");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 900);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    const char* paint = std::getenv("TW_BENCH_PAINT");
    if (paint != nullptr && std::string(paint) == "as-launcher" && !tw::gpu_render_node_present())
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Only for the round trips: the cold starts measure a program without a handler.
    const int calls = tw::bench::round_trips_asked();
    if (calls > 0) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                               nullptr);
        const std::string signal = std::string("script-message-with-reply-received::") + kHandler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(echo), nullptr);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    tw::bench::host_step("host: window made, its page asked for");
    webkit_web_view_load_uri(view, "twapp://app.tarnwick.ui/index.html");
    tw::bench::when_heading_drawn(view, [view, calls](const std::string& page) {
        tw::bench::report_drawn(page);
        if (calls > 0)
            tw::bench::calls_in_a_row(view, kCalls, calls, arrivals());
    });
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
