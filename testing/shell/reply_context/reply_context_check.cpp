// A bare WebKitGTK program that shows what a bridge answer given as a script value does once the
// library has let go of the script context the message came in. It holds one message's reply,
// waits until the library has let that context go, answers, then waits until the library has let
// go of the context it made next, and ends. Run under valgrind (run_check.sh): answered with a
// value of the held context ("value"), the library's end of the next context reads and frees the
// answer's text again after the held context freed it; answered with a message text ("text", as
// the launcher does), nothing of the kind happens. Not a test of the launcher: a check of the
// library it runs on.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

bool answer_as_value = true;
WebKitWebView* view = nullptr;
WebKitScriptMessageReply* held = nullptr;
JSCContext* held_context = nullptr;  // only while answering as a value, as the launcher did

// The library shares one script context among messages and script answers, and makes a new one
// once that has been idle for 10 s; a property on the context's global object tells them apart.
void mark(JSCContext* context) {
    JSCValue* yes = jsc_value_new_boolean(context, TRUE);
    jsc_context_set_value(context, "__twMark", yes);
    g_object_unref(yes);
}

bool marked(JSCContext* context) {
    JSCValue* value = jsc_context_get_value(context, "__twMark");
    const bool found = !jsc_value_is_undefined(value);
    g_object_unref(value);
    return found;
}

// Looks every 12 s (each look uses the context) until the library has made a new one.
void when_moved_on(void (*then)()) {
    g_timeout_add_seconds(
        12,
        [](gpointer then) -> gboolean {
            webkit_web_view_evaluate_javascript(
                view, "1", -1, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer then) {
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                        WEBKIT_WEB_VIEW(source), result, nullptr);
                    JSCContext* context = jsc_value_get_context(value);
                    const bool same = marked(context);
                    mark(context);
                    g_object_unref(value);
                    if (same) {
                        when_moved_on(reinterpret_cast<void (*)()>(then));
                    } else {
                        reinterpret_cast<void (*)()>(then)();
                    }
                },
                then);
            return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(then));
}

void finish() {
    std::printf("reply-context: the library let go of the next context too; done\n");
    std::fflush(stdout);
    gtk_main_quit();
}

void answer() {
    const char* text = R"({"ok":true,"value":{"text":"an answer after its context was let go"}})";
    if (answer_as_value) {
        JSCValue* value = jsc_value_new_string(held_context, text);
        webkit_script_message_reply_return_value(held, value);
        g_object_unref(value);
        g_object_unref(held_context);
        held_context = nullptr;
    } else {
        webkit_script_message_reply_return_error_message(held, text);
    }
    webkit_script_message_reply_unref(held);
    held = nullptr;
    std::printf("reply-context: answered after the library let go of the message's context\n");
    when_moved_on(finish);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
    held = webkit_script_message_reply_ref(reply);
    JSCContext* context = jsc_value_get_context(value);
    mark(context);
    if (answer_as_value) {
        // What the launcher's bridge did: keep the context to make the answer's value in.
        held_context = JSC_CONTEXT(g_object_ref(context));
    }
    when_moved_on(answer);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    answer_as_value = argc < 2 || std::strcmp(argv[1], "text") != 0;
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::check", G_CALLBACK(on_message),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "check",
                                                                           nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(
        view,
        "<script>window.webkit.messageHandlers.check.postMessage('hold')"
        ".then((t) => { document.title = t; }, (e) => { document.title = e.message; });</script>",
        "http://localhost/");
    gtk_main();
}
