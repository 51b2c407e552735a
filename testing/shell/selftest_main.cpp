// The launcher in its self-test mode, a test build only: the real process assembly with a
// fixture page beside the embedded one, a loopback games server in place of the real one, and
// commands through which the fixture reports. It first checks that the embedded page renders in
// "main", then runs the fixture there and in a second window, saves screenshots and exits with 0
// when every check passed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_context.hpp"
#include "app/dispatcher.hpp"
#include "app/run.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "testing/loopback_server.hpp"
#include "webui/settings.hpp"

namespace {

std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        std::fprintf(stderr, "selftest: %s is not set\n", name);
        std::exit(2);
    }
    return value;
}

const std::filesystem::path& page_dir() {
    static const std::filesystem::path dir = env_path("TW_SELFTEST_PAGE_DIR");
    return dir;
}
const std::filesystem::path& out_dir() {
    static const std::filesystem::path dir = env_path("TW_SELFTEST_OUT");
    return dir;
}

tw::testing::LoopbackServer& games_server() {
    static tw::testing::LoopbackServer server;
    return server;
}

void start_games_server() {
    auto& s = games_server();
    s.http.Get("/api/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"pong\":true}", "application/json");
    });
    s.http.Get("/api/redirect-out", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/outside", 302);
    });
    s.http.Get("/outside", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("outside the scope", "text/plain");
    });
    s.start();
}

// The scopes name the games server by its configured origin; the test server stands in for it.
void point_scopes_at_test_server(tw::AppConfig& config) {
    const std::string configured(tw::settings::GAMES_ORIGIN);
    for (auto& [label, perms] : config.permissions) {
        for (auto* scope : {&perms.fetch_scope, &perms.open_scope}) {
            for (std::string& pattern : *scope) {
                if (pattern.starts_with(configured))
                    pattern = games_server().origin() + pattern.substr(configured.size());
            }
        }
    }
}

std::optional<std::vector<unsigned char>> fixture_file(std::string_view key) {
    for (std::string_view name : {"/selftest.html", "/selftest.js", "/selftest.css"}) {
        if (key == name) {
            std::ifstream in(page_dir() / std::string(key.substr(1)), std::ios::binary);
            return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
        }
    }
    return std::nullopt;
}

// What the X server shows, as a person would see it.
void save_screenshot(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    const std::string path = (out_dir() / name).string();
    if (pixels == nullptr || !gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr)) {
        std::fprintf(stderr, "selftest: could not save %s\n", path.c_str());
    } else {
        std::printf("selftest: screenshot %s\n", path.c_str());
    }
    if (pixels != nullptr)
        g_object_unref(pixels);
}

void finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

int failures = 0;

void add_selftest_commands(tw::CommandTable& table, tw::AppContext&) {
    table.add({"selftest_echo", tw::RunsOn::Task,
               [](const tw::Payload& payload, const tw::CallContext&) -> tw::Answer {
                   return std::get<tw::Json>(payload);
               }});
    table.add({"selftest_config", tw::RunsOn::Call,
               [](const tw::Payload&, const tw::CallContext&) -> tw::Answer {
                   return tw::Json{{"gamesOrigin", games_server().origin()}};
               }});
    table.add({"selftest_report", tw::RunsOn::Call,
               [](const tw::Payload& payload, const tw::CallContext&) -> tw::Answer {
                   const tw::Json& results = std::get<tw::Json>(payload)["results"];
                   for (const tw::Json& r : results) {
                       const bool ok = r.value("ok", false);
                       failures += ok ? 0 : 1;
                       std::printf("selftest: %s %s (%s)\n", ok ? "PASS" : "FAIL",
                                   r.value("name", "").c_str(), r.value("detail", "").c_str());
                   }
                   if (results.size() < 14) {
                       std::printf("selftest: FAIL only %zu results\n", results.size());
                       ++failures;
                   }
                   // Let the last rows paint before the picture is taken.
                   g_timeout_add(
                       700,
                       [](gpointer) -> gboolean {
                           save_screenshot("selftest.png");
                           finish(failures == 0 ? 0 : 1);
                           return G_SOURCE_REMOVE;
                       },
                       nullptr);
                   return tw::Json(nullptr);
               }});
}

// The embedded page first: it must render its root and see the shell object.
void check_embedded_page(WebKitWebView* view) {
    static const char* script =
        "(() => { const root = document.getElementById('root');"
        " return JSON.stringify({ rendered: !!root && root.childElementCount > 0,"
        " shell: !!window.__TW_SHELL__ && window.__TW_SHELL__.label === 'main', title: "
        "document.title }); })()";
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            auto* view = WEBKIT_WEB_VIEW(source);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
            char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
            const tw::Json facts =
                text != nullptr ? tw::Json::parse(text, nullptr, false) : tw::Json();
            const bool ok =
                facts.is_object() && facts.value("rendered", false) && facts.value("shell", false);
            std::printf(
                "selftest: %s the embedded page renders in \"main\" with the shell object (%s)\n",
                ok ? "PASS" : "FAIL", text != nullptr ? text : "no answer");
            failures += ok ? 0 : 1;
            g_free(text);
            if (value != nullptr)
                g_object_unref(value);
            save_screenshot("embedded-page.png");
            const std::string fixture = "twapp://app.tarnwick.ui/selftest.html";
            webkit_web_view_load_uri(view, fixture.c_str());
        },
        nullptr);
}

void watch_main(tw::GtkShell& shell, tw::AppContext&) {
    WebKitWebView* view = shell.web_view("main");
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                         static bool first = true;
                         if (event != WEBKIT_LOAD_FINISHED || !first)
                             return;
                         first = false;
                         // React renders right after the module runs; give it a moment.
                         g_timeout_add(
                             1200,
                             [](gpointer data) -> gboolean {
                                 check_embedded_page(WEBKIT_WEB_VIEW(data));
                                 return G_SOURCE_REMOVE;
                             },
                             v);
                     }),
                     nullptr);
    g_timeout_add_seconds(
        45,
        [](gpointer) -> gboolean {
            std::printf("selftest: FAIL timed out before the fixture reported\n");
            save_screenshot("selftest-timeout.png");
            finish(3);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::filesystem::create_directories(out_dir());
    start_games_server();
    tw::RunHooks hooks;
    hooks.adjust_config = point_scopes_at_test_server;
    hooks.extra_commands = add_selftest_commands;
    hooks.extra_assets = fixture_file;
    hooks.mock_capture_devices = true;
    hooks.after_setup = watch_main;
    tw::run(argc, argv, hooks);
}
