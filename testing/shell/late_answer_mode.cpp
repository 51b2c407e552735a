#include "late_answer_mode.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "command/command_table.hpp"
#include "mode_verdict.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace selftest {
namespace {

// Only a hang takes this long: the library lets an idle context go after 10 to 20 s.
constexpr unsigned kBoundSeconds = 200;

// The held call's answer channel; main thread only.
std::optional<tw::Reply> held_reply;

using ScriptAnswer = std::function<void(const std::string& answer, JSCContext* context)>;

// Runs `script` in the view and hands on its answer as JSON text, with the script context that
// the library made the answer's value in: the one it shares among messages at that moment.
void run_script(WebKitWebView* view, const std::string& script, ScriptAnswer then) {
    webkit_web_view_call_async_javascript_function(
        view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* then = static_cast<ScriptAnswer*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                end_run(false, "the script answers", error != nullptr ? error->message : "none");
            }
            char* text = jsc_value_to_json(value, 0);
            const std::string answer = text != nullptr ? text : "undefined";
            g_free(text);
            JSCContext* context = jsc_value_get_context(value);
            g_object_ref(context);
            g_object_unref(value);
            (*then)(answer, context);
            g_object_unref(context);
            delete then;
        },
        new ScriptAnswer(std::move(then)));
}

// The library shares one script context among the page's messages and the answers of scripts
// run in its views, and makes a new one once that has been idle for 10 s. A property set on the
// context's global object tells the two apart.
constexpr const char* kMark = "__twSelftestMark";

void mark(JSCContext* context) {
    JSCValue* yes = jsc_value_new_boolean(context, TRUE);
    jsc_context_set_value(context, kMark, yes);
    g_object_unref(yes);
}

bool marked(JSCContext* context) {
    JSCValue* value = jsc_context_get_value(context, kMark);
    const bool found = !jsc_value_is_undefined(value);
    g_object_unref(value);
    return found;
}

// Waits, with the page silent, until the library has let go of the marked context and made a new
// one; hands that on, marked in turn. Each look uses the context, so the looks are spaced wider
// than the library's idle time.
void when_moved_on(WebKitWebView* view, std::function<void(JSCContext*)> then) {
    auto* pending = new std::pair<WebKitWebView*, std::function<void(JSCContext*)>>(view, then);
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 12,
        [](gpointer data) -> gboolean {
            auto* pending =
                static_cast<std::pair<WebKitWebView*, std::function<void(JSCContext*)>>*>(data);
            run_script(pending->first, "return 1;",
                       [pending](const std::string&, JSCContext* context) {
                           if (marked(context)) {
                               std::printf("selftest: the library still uses its context\n");
                               when_moved_on(pending->first, std::move(pending->second));
                           } else {
                               mark(context);
                               pending->second(context);
                           }
                           delete pending;
                       });
            return G_SOURCE_REMOVE;
        },
        pending, nullptr);
}

// Set while the context of the held call's message lives on: by the library, then by whatever
// else keeps it.
bool call_context_alive = false;

void check_still_answering(WebKitWebView* view) {
    run_script(view,
               "return JSON.stringify(await window.__TW_SHELL__.invoke('selftest_echo',"
               " { still: 'running' }));",
               [](const std::string& answer, JSCContext*) {
                   end_run(answer == R"("{\"still\":\"running\"}")",
                           "after the library also let go of the next context, calls are answered",
                           answer);
               });
}

void answer_late(WebKitWebView* view) {
    if (!held_reply) {
        end_run(false, "the held call reached the host", "no call");
    }
    // A value made in a context the library has let go is what the library cannot take as an
    // answer (send_reply_text in gtk_shell.cpp): nothing may keep one for an answer to come.
    if (!report(!call_context_alive,
                "while a call waits, nothing keeps the script context the library let go",
                call_context_alive ? "the call's context is still kept" : "none kept")) {
        end_run(false, "the late answer is sent", "not sent");
    }
    (*held_reply)(tw::Json{{"text", "answered after its script context was let go"}});
    held_reply.reset();
    run_script(
        view, "return await window.__tw_late_answer;",
        [view](const std::string& answer, JSCContext*) {
            report(answer ==
                       R"("answered {\"text\":\"answered after its script context was let go\"}")",
                   "the page gets an answer sent after its call's script context was let go",
                   answer);
            when_moved_on(view, [view](JSCContext*) {
                std::printf("selftest: the library let go of the next context too\n");
                check_still_answering(view);
            });
        });
}

void ask_and_hold(WebKitWebView* view) {
    run_script(view,
               "window.__tw_late_answer = window.__TW_SHELL__.invoke('selftest_late_answer', {})"
               ".then((v) => 'answered ' + JSON.stringify(v), (e) => 'failed ' + e);"
               " return 'asked';",
               [view](const std::string& answer, JSCContext* context) {
                   if (answer != R"("asked")") {
                       end_run(false, "the page asks", answer);
                   }
                   // The script's answer came in the context the call's message came in.
                   mark(context);
                   call_context_alive = true;
                   g_object_weak_ref(
                       G_OBJECT(context), [](gpointer, GObject*) { call_context_alive = false; },
                       nullptr);
                   std::printf(
                       "selftest: the call waits, and so does the page, until the "
                       "library lets go of its idle script context\n");
                   when_moved_on(view, [view](JSCContext*) {
                       std::printf("selftest: the library let go of the call's context\n");
                       answer_late(view);
                   });
               });
}

}  // namespace

void add_late_answer_command(tw::CommandTable& table) {
    table.add({.name = "selftest_late_answer",
               .runs = tw::RunsOn::Async,
               .body = {},
               .start = [](tw::Payload, const tw::CallContext&, tw::Reply reply) {
                   held_reply.emplace(std::move(reply));
               }});
}

void late_answer(tw::GtkShell& shell, tw::AppContext&) {
    WebKitWebView* view = shell.web_view("main");
    if (view == nullptr) {
        end_run(false, "\"main\" exists after the set-up", "no web view");
    }
    // A page that sends nothing of its own, so the library's shared context goes idle.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                         static bool asked = false;
                         if (event == WEBKIT_LOAD_FINISHED && !asked) {
                             asked = true;
                             ask_and_hold(v);
                         }
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, "twapp://app.tarnwick.ui/quiet.html");
    g_timeout_add_seconds(
        kBoundSeconds,
        [](gpointer) -> gboolean {
            end_run(false, "the library let go of its idle script contexts in time",
                    "a script context was still held");
        },
        nullptr);
}

}  // namespace selftest
