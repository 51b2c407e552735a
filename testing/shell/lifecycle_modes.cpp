#include "lifecycle_modes.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gtk/gtk_shell.hpp"
#include "reports/reports_state.hpp"

namespace selftest {
namespace {

const char* env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

[[noreturn]] void end_run(bool ok, const std::string& what, const std::string& detail) {
    std::printf("selftest: %s %s (%s)\n", ok ? "PASS" : "FAIL", what.c_str(), detail.c_str());
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

// Runs `script` in "main" once its page has loaded, and hands its answer (as JSON text) on.
void when_main_loaded(tw::GtkShell& shell, std::string script,
                      std::function<void(const std::string& answer)> then) {
    struct Pending {
        std::string script;
        std::function<void(const std::string&)> then;
        bool ran = false;
    };
    WebKitWebView* view = shell.web_view("main");
    if (view == nullptr) {
        end_run(false, "\"main\" exists after the set-up", "no web view");
    }
    g_signal_connect_data(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            if (event != WEBKIT_LOAD_FINISHED || pending->ran)
                return;
            pending->ran = true;
            webkit_web_view_call_async_javascript_function(
                v, pending->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* pending = static_cast<Pending*>(data);
                    GError* error = nullptr;
                    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(source), result, &error);
                    std::string answer = "no answer";
                    if (error != nullptr) {
                        answer = std::string("rejected: ") + error->message;
                        g_error_free(error);
                    } else if (value != nullptr) {
                        char* text = jsc_value_to_json(value, 0);
                        answer = text != nullptr ? text : "undefined";
                        g_free(text);
                    }
                    if (value != nullptr)
                        g_object_unref(value);
                    pending->then(answer);
                },
                pending);
        }),
        new Pending{std::move(script), std::move(then)}, nullptr, GConnectFlags(0));
    g_timeout_add_seconds(
        20, [](gpointer) -> gboolean { end_run(false, "the mode finished in time", "timed out"); },
        nullptr);
}

void store_then_exit(tw::GtkShell& shell, tw::AppContext&) {
    const std::string token = env_or_empty("TW_SELFTEST_TOKEN");
    // The same turn of the page writes the key and asks to quit: nothing may be lost on the way.
    // A large value before it makes its way to the engine's storage long enough to be cut off.
    when_main_loaded(shell,
                     "localStorage.setItem('tw.selftest.large', 'x'.repeat(2000000));"
                     " localStorage.setItem('tw.selftest.kept', '" +
                         token +
                         "');"
                         " window.__TW_SHELL__.invoke('app_exit', {}); return 'asked';",
                     [](const std::string&) {});
}

void read_stored(tw::GtkShell& shell, tw::AppContext&) {
    const std::string token = env_or_empty("TW_SELFTEST_TOKEN");
    when_main_loaded(shell, "return localStorage.getItem('tw.selftest.kept');",
                     [token](const std::string& answer) {
                         end_run(answer == "\"" + token + "\"",
                                 "a key written just before app_exit is there after a restart",
                                 answer);
                     });
}

void wait_for_term(tw::GtkShell&, tw::AppContext&) {
    std::ofstream(env_or_empty("TW_SELFTEST_READY")) << "ready";
    std::printf("selftest: set up, waiting for a signal\n");
}

void first_instance(tw::GtkShell&, tw::AppContext&) {
    end_run(true, "the start after the signal became the first instance", "set up");
}

void no_home(tw::GtkShell& shell, tw::AppContext&) {
    const bool reports_off =
        !tw::reports::REPORTS_ENABLED.load() && !tw::reports::REPORTS_DIR.get().has_value();
    if (!reports_off) {
        end_run(false, "without a data folder reports stay off", "reports are on");
    }
    when_main_loaded(
        shell,
        "localStorage.setItem('tw.selftest.memory', 'kept');"
        " const signIn = await new Promise((resolve) => { let n = 0; const look = () => {"
        " if (document.body.innerText.includes('Log in with Tarnwick')) resolve(true);"
        " else if (++n > 60) resolve(false); else setTimeout(look, 250); }; look(); });"
        " const hasSession = await window.__TW_SHELL__.invoke('auth_has_session', {});"
        " return `sign-in ${signIn}, stored ${localStorage.getItem('tw.selftest.memory')},"
        " session ${hasSession}`;",
        [](const std::string& answer) {
            end_run(answer == R"("sign-in true, stored kept, session false")",
                    "without a data folder the page runs, with its storage in memory", answer);
        });
}

}  // namespace

std::optional<AfterSetup> lifecycle_mode() {
    const std::string mode = env_or_empty("TW_SELFTEST_MODE");
    if (mode.empty())
        return std::nullopt;
    if (mode == "store-then-exit")
        return store_then_exit;
    if (mode == "read-stored")
        return read_stored;
    if (mode == "wait-for-term")
        return wait_for_term;
    if (mode == "first-instance")
        return first_instance;
    if (mode == "no-home")
        return no_home;
    std::fprintf(stderr, "selftest: unknown mode %s\n", mode.c_str());
    std::_Exit(2);
}

}  // namespace selftest
