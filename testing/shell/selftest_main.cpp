// The launcher in its self-test mode, a test build only: the real process assembly with a
// fixture page beside the embedded one, a loopback games server in place of the real one, and
// commands through which the fixture reports. It first checks that the embedded page renders in
// "main", knows it runs in the shell and reaches a host command, then runs the fixture there and
// in a second window, saves screenshots and exits with 0 when every check passed.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_context.hpp"
#include "app/periphery_services.hpp"
#include "app/run.hpp"
#include "command/dispatcher.hpp"
#include "desktop_checks.hpp"
#include "lifecycle_modes.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "shell/link_scheme.hpp"
#include "shell/tray_menu.hpp"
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
    if (auto file = selftest::desktop_check_file(key))
        return file;
    for (std::string_view name :
         {"/selftest.html", "/selftest.js", "/selftest.css", "/quiet.html"}) {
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

void add_selftest_commands(tw::CommandTable& table, tw::AppContext& app) {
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
    selftest::replace_mode_commands(table, app);
}

void load_fixture(WebKitWebView* view) {
    save_screenshot("embedded-page.png");
    webkit_web_view_load_uri(view, "twapp://app.tarnwick.ui/selftest.html");
}

void check(bool ok, const char* what, const std::string& detail) {
    std::printf("selftest: %s %s (%s)\n", ok ? "PASS" : "FAIL", what, detail.c_str());
    failures += ok ? 0 : 1;
}

const selftest::Checks& checks() {
    static const selftest::Checks hooks{check, save_screenshot};
    return hooks;
}

tw::GtkShell* the_shell = nullptr;

std::string value_text(JSCValue* value) {
    char* text = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
    std::string result = text != nullptr ? text : "no answer";
    g_free(text);
    return result;
}

// A host command straight from the page's own shell object: with no stored sign-in the answer
// is exactly false, which a page that only fell back on an error would not show.
void check_host_command(WebKitWebView* view) {
    static const char* body = "return await window.__TW_SHELL__.invoke('auth_has_session', {});";
    webkit_web_view_call_async_javascript_function(
        view, body, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            auto* view = WEBKIT_WEB_VIEW(source);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(view, result, &error);
            const std::string text =
                error != nullptr ? std::string("rejected: ") + error->message : value_text(value);
            check(text == "false", "the page reaches a host command (auth_has_session)", text);
            if (error != nullptr)
                g_error_free(error);
            if (value != nullptr)
                g_object_unref(value);
            selftest::run_desktop_checks(*the_shell, checks(), [view] { load_fixture(view); });
        },
        nullptr);
}

// The embedded page first: it must know it runs in the shell before it renders, and with no
// stored sign-in it must come to the sign-in card, which it shows only after asking the host.
constexpr int kPagePolls = 60;  // every 250 ms: the page has 15 s to get there

void poll_embedded_page(WebKitWebView* view, int polls_left) {
    static const char* script =
        "(() => { const root = document.getElementById('root');"
        " return JSON.stringify({ backend: document.documentElement.dataset.backend || null,"
        " rendered: !!root && root.childElementCount > 0,"
        " shell: !!window.__TW_SHELL__ && window.__TW_SHELL__.label === 'main',"
        " signIn: document.body.innerText.includes('Log in with Tarnwick'),"
        " title: document.title }); })()";
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* view = WEBKIT_WEB_VIEW(source);
            const int left = GPOINTER_TO_INT(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
            char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
            const std::string detail = text != nullptr ? text : "no answer";
            g_free(text);
            if (value != nullptr)
                g_object_unref(value);
            const tw::Json facts = tw::Json::parse(detail, nullptr, false);
            const bool there = facts.is_object() && facts.value("rendered", false) &&
                               facts.value("shell", false) && facts.value("signIn", false);
            if (!there && left > 0) {
                g_timeout_add(
                    250,
                    [](gpointer p) -> gboolean {
                        auto* poll = static_cast<std::pair<WebKitWebView*, int>*>(p);
                        poll_embedded_page(poll->first, poll->second);
                        delete poll;
                        return G_SOURCE_REMOVE;
                    },
                    new std::pair<WebKitWebView*, int>(view, left - 1));
                return;
            }
            check(there, "the embedded page renders in \"main\" and shows the sign-in card",
                  detail);
            const bool shell_backend =
                facts.is_object() && facts.value("backend", tw::Json()) == tw::Json("shell");
            check(shell_backend, "the embedded page says it runs in the shell", detail);
            check_host_command(view);
        },
        GINT_TO_POINTER(polls_left));
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A later launch of the same program, with the same folders: it must hand its arguments to this
// process and end with 0 before it builds anything. Should it become a second launcher instead,
// its set-up ends it with 5. "--autostart" leaves this process's windows as they are.
void check_second_launch(const std::filesystem::path& program) {
    gchar** env = g_environ_setenv(g_get_environ(), "TW_SELFTEST_SECOND", "1", TRUE);
    std::string program_text = program.string();
    char autostart[] = "--autostart";
    char* argv[] = {program_text.data(), autostart, nullptr};
    gint status = -1;
    GError* error = nullptr;
    const gboolean spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr,
                                          nullptr, nullptr, &status, &error);
    g_strfreev(env);
    const std::string detail = spawned ? "wait status " + std::to_string(status)
                                       : std::string("not started: ") + error->message;
    if (error != nullptr)
        g_error_free(error);
    check(spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "a second launch hands over to this one and ends with 0", detail);
}

// What the set-up leaves behind in the process and the user's folders.
void check_set_up(tw::AppContext& app) {
    const tw::PeripheryServices& periphery = app.periphery;
    check(periphery.tray.find(tw::TRAY_ICON_ID) != nullptr,
          "the set-up made the tray icon \"main\"", "no tray host: the icon waits for one");
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto files = tw::link_scheme_files(periphery.dirs, periphery.identifier);
    const std::string handler = read_text(files.handler);
    check(!ec &&
              handler.find("Exec=\"" + program.string() + "\" --deep-link %u") != std::string::npos,
          "the set-up registered the link scheme for this program", files.handler.string());
    check(read_text(files.mimeapps).find(files.handler_id) != std::string::npos,
          "the link handler is the scheme's default", files.mimeapps.string());
    check_second_launch(program);
}

// The icon a desktop shows for a window is the one it carries as _NET_WM_ICON: a window realized
// before the program's icons were set carries none.
std::size_t icon_words(GtkWindow* window) {
    GdkWindow* gdk = window == nullptr ? nullptr : gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr)
        return 0;
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const gboolean got = gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_ICON"),
                                          gdk_atom_intern_static_string("CARDINAL"), 0, G_MAXLONG,
                                          FALSE, &type, &format, &length, &data);
    g_free(data);
    return got ? static_cast<std::size_t>(length) : 0;
}

void watch_main(tw::GtkShell& shell, tw::AppContext& app) {
    the_shell = &shell;
    selftest::watch_first_paint(shell, checks());
    const std::size_t icon = icon_words(shell.gtk_window("main"));
    check(icon > 0, "\"main\" carries the launcher's icon for the desktop",
          std::to_string(icon) + " bytes of _NET_WM_ICON");
    check_set_up(app);
    WebKitWebView* view = shell.web_view("main");
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                         static bool first = true;
                         if (event != WEBKIT_LOAD_FINISHED || !first)
                             return;
                         first = false;
                         poll_embedded_page(v, kPagePolls);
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
    hooks.adjust_config = [](tw::AppConfig& config) {
        point_scopes_at_test_server(config);
        selftest::adjust_config_for_desktop_checks(config);
    };
    hooks.extra_commands = add_selftest_commands;
    hooks.extra_assets = fixture_file;
    hooks.mock_capture_devices = true;
    hooks.after_setup = watch_main;
    if (std::getenv("TW_SELFTEST_SECOND") != nullptr)
        hooks.after_setup = [](tw::GtkShell&, tw::AppContext&) { finish(5); };
    if (auto mode = selftest::lifecycle_mode())
        hooks.after_setup = std::move(*mode);
    if (auto adjust = selftest::mode_uploader())
        hooks.adjust_uploader = std::move(*adjust);
    tw::run(argc, argv, hooks);
}
