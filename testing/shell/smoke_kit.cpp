#include "smoke_kit.hpp"

#include <httplib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app_context.hpp"
#include "app/run.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "webui/settings.hpp"
#include "x_pointer.hpp"

namespace smoke {

namespace {

std::string prefix = "smoke";
// Null until init has run, and borrowed: shell, js and window_of use it without a test, so none of
// them may be called earlier.
tw::GtkShell* the_shell = nullptr;
std::filesystem::path shots = ".";
int failures = 0;

}  // namespace

void init(std::string name, tw::GtkShell& shell, std::filesystem::path out_dir) {
    prefix = std::move(name);
    the_shell = &shell;
    shots = std::move(out_dir);
    std::filesystem::create_directories(shots);
}

tw::GtkShell& shell() {
    return *the_shell;
}

// A failed check does not stop the run; it only raises the count that finish reads, so later steps
// still run and report.
void check(bool ok, const std::string& what, const std::string& detail) {
    std::printf("%s: %s %s%s%s\n", prefix.c_str(), ok ? "PASS" : "FAIL", what.c_str(),
                detail.empty() ? "" : " (", detail.empty() ? "" : (detail + ")").c_str());
    failures += ok ? 0 : 1;
}

void finish() {
    std::printf("%s: %d failed\n", prefix.c_str(), failures);
    std::fflush(stdout);
    // _Exit runs no destructors or exit handlers and does not promise to flush stdio, hence the
    // fflush before it. It can end the process from deep inside a GTK callback, with windows still
    // open.
    std::_Exit(failures == 0 ? 0 : 1);
}

// Reads the root window, so overlapping windows appear as they are stacked on the screen. A shot
// that cannot be taken or saved only leaves out its line; it does not count as a failure.
void screenshot(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    const std::string path = (shots / (name + ".png")).string();
    if (pixels != nullptr && gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr))
        std::printf("%s: screenshot %s\n", prefix.c_str(), path.c_str());
    if (pixels != nullptr)
        g_object_unref(pixels);
}

void later(int ms, Done work) {
    g_timeout_add(
        ms,
        [](gpointer p) -> gboolean {
            // The timer carries one heap copy of the work; taking it into a unique_ptr frees it
            // after this single run.
            std::unique_ptr<Done> w(static_cast<Done*>(p));
            (*w)();
            return G_SOURCE_REMOVE;
        },
        new Done(std::move(work)));
}

// The body runs as an async function, so it may use await, and the answer comes once its promise
// settles. A boolean true arrives as the text "true", and a string comes without quotes, so
// 'missing' arrives as missing.
void js_in_view(WebKitWebView* view, const std::string& body, Text done) {
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Text> done(static_cast<Text*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            std::string text = "undefined";
            if (error != nullptr) {
                text = std::string("rejected: ") + error->message;
                g_error_free(error);
            } else if (value != nullptr && !jsc_value_is_undefined(value)) {
                char* s = jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                     : jsc_value_to_json(value, 0);
                text = s != nullptr ? s : "undefined";
                g_free(s);
            }
            if (value != nullptr)
                g_object_unref(value);
            (*done)(text);
        },
        new Text(std::move(done)));
}

void js(const std::string& label, const std::string& body, Text done) {
    WebKitWebView* view = the_shell->web_view(label);
    if (view == nullptr) {
        // Answered at once, inside the call, unlike the answer of a page. wait_js takes it as one
        // more "not yet", so it can wait for a window that has still to open.
        done("no window " + label);
        return;
    }
    js_in_view(view, body, std::move(done));
}

void wait_until(std::function<bool()> condition, double seconds, std::function<void(bool)> done) {
    struct Poll {
        std::function<bool()> condition;
        std::function<void(bool)> done;
        int left;
    };
    // Ten polls a second: 20 s gives 200. The first poll comes after 100 ms, and even a wait of 0
    // s asks once.
    auto* poll = new Poll{std::move(condition), std::move(done), static_cast<int>(seconds * 10)};
    g_timeout_add(
        100,
        [](gpointer p) -> gboolean {
            auto* poll = static_cast<Poll*>(p);
            const bool ok = poll->condition();
            if (ok || --poll->left <= 0) {
                poll->done(ok);
                delete poll;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        poll);
}

void wait_js(const std::string& label, const std::string& body, double seconds,
             std::function<void(bool, const std::string&)> done) {
    // Counts asks, not time: 20 s gives 133, and the time the page takes to answer comes on top. A
    // body that never settles is not cut short here, only by the timer in run_launcher.
    auto left = std::make_shared<int>(static_cast<int>(seconds / 0.15));
    auto again = std::make_shared<std::function<void()>>();
    *again = [label, body, done, left, again] {
        js(label, body, [label, body, done, left, again](const std::string& answer) {
            // The body runs again until it answers "true", so one with an effect, such as
            // click_text, must answer true only when it has acted; a missing button is then simply
            // tried again.
            if (answer == "true" || --*left <= 0) {
                // The closure holds the shared pointer it is stored in. Emptying it after this
                // call breaks that ring; otherwise the closure and its captures would never be
                // freed.
                done(answer == "true", answer);
                *again = nullptr;
                return;
            }
            later(150, [again] {
                if (*again)
                    (*again)();
            });
        });
    };
    (*again)();
}

void expect_js(const std::string& what, const std::string& label, const std::string& body,
               double seconds, Done next) {
    wait_js(label, body, seconds, [what, next](bool ok, const std::string& answer) {
        check(ok, what, ok ? "" : answer);
        // Called after a failure too, so the flow goes on and one miss does not hide the later
        // checks.
        next();
    });
}

Flow& Flow::then(std::string name, std::function<void(Done)> step) {
    steps_.push_back({std::move(name), std::move(step)});
    return *this;
}

void Flow::run(std::size_t at) {
    // Past the last step the run ends here; finish does not return, so steps_[at] below stays in
    // range.
    if (at >= steps_.size())
        finish();
    std::printf("%s: step %s\n", prefix.c_str(), steps_[at].name.c_str());
    // The next step starts from a timer, so steps that call next at once do not nest on the stack.
    // A step must call next exactly once: twice would run the rest of the flow twice, and never
    // would leave it to the 150 s timer. The Flow must outlive these callbacks, which hold a bare
    // this.
    steps_[at].run([this, at] { later(50, [this, at] { run(at + 1); }); });
}

std::string click(const std::string& selector) {
    // dump() writes the selector as a quoted and escaped string that is also a JavaScript literal,
    // so [aria-label="Close"] keeps its inner quotes.
    return "const el = document.querySelector(" + tw::Json(selector).dump() +
           "); if (!el) return 'missing'; el.click(); return true;";
}

std::string click_text(const std::string& selector, const std::string& text) {
    return "const el = [...document.querySelectorAll(" + tw::Json(selector).dump() +
           ")].find((e) => e.textContent.trim() === " + tw::Json(text).dump() +
           "); if (!el) return 'missing'; el.click(); return true;";
}

std::string present(const std::string& selector) {
    return "return !!document.querySelector(" + tw::Json(selector).dump() + ");";
}

std::string absent(const std::string& selector) {
    return "return !document.querySelector(" + tw::Json(selector).dump() + ");";
}

std::string type_into(const std::string& selector, const std::string& text) {
    // Calls the value setter of the prototype, passing by any setter a page framework has put on
    // the element itself, so that the framework can still see the input event as a change.
    return "const el = document.querySelector(" + tw::Json(selector).dump() +
           "); if (!el) return 'missing';"
           " const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype :"
           " HTMLInputElement.prototype;"
           " Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, " +
           tw::Json(text).dump() +
           "); el.dispatchEvent(new Event('input', { bubbles: true })); return true;";
}

void sign_in(Done next) {
    wait_js("main", click_text("button", "Log in with Tarnwick"), 20,
            [next](bool, const std::string&) {
                // Reached even when the button was not found in 20 s; the missing friend rows then
                // fail the check.
                expect_js("signed in against the stand-ins, friends listed", "main",
                          present(".friend-row"), 30, next);
            });
}

void sign_out(Text done) {
    js("main", click("[aria-label=\"Tarnwick menu\"]"), [done](const std::string&) {
        wait_js("main", click_text("[role=\"menuitem\"]", "Log Out"), 20,
                [done](bool, const std::string& answer) { done(answer); });
    });
}

GtkWindow* window_of(const std::string& label) {
    return the_shell->gtk_window(label);
}

int toplevels_titled(const std::string& title) {
    // Counts visible windows of this process whose title matches exactly. The list is ours to
    // free, the windows in it are not.
    int n = 0;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l != nullptr; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        const char* t = gtk_window_get_title(w);
        if (t != nullptr && title == t && gtk_widget_get_visible(GTK_WIDGET(w)))
            ++n;
    }
    g_list_free(list);
    return n;
}

bool is_active(const std::string& label) {
    GtkWindow* w = window_of(label);
    if (w == nullptr || gtk_widget_get_window(GTK_WIDGET(w)) == nullptr)
        return false;
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = gdk_screen_get_active_window(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (active == nullptr)
        return false;
    // GDK hands back our own window object for our own X window.
    const bool same = active == gtk_widget_get_window(GTK_WIDGET(w));
    g_object_unref(active);
    return same;
}

void x_click_on(const std::string& label, const std::string& selector, Done next) {
    js(label,
       "const r = document.querySelector(" + tw::Json(selector).dump() +
           ")?.getBoundingClientRect(); return r ? JSON.stringify([r.x + r.width / 2, r.y + "
           "r.height / 2]) : 'missing';",
       [label, next](const std::string& answer) {
           // Parsing without exceptions turns a plain word such as missing into a non-array, which
           // becomes a failed check instead of a throw.
           const tw::Json p = tw::Json::parse(answer, nullptr, false);
           GtkWindow* w = window_of(label);
           if (!p.is_array() || w == nullptr) {
               check(false, "a click on " + label, answer);
               next();
               return;
           }
           int x = 0, y = 0;
           gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
           // The page gives the element's centre relative to its viewport, and the window's origin
           // is added: an element at x 100, 40 wide, in a window at 300 is clicked at 420. This
           // needs the page to start at the window's corner, at a scale of 1.
           selftest::x_click(x + static_cast<int>(p[0].get<double>()),
                             y + static_cast<int>(p[1].get<double>()), 1);
           next();
       });
}

// Blocks the main loop until the answer or a timeout, so no timer or page callback runs meanwhile.
// The body is returned whatever the status.
std::string stand_in(const std::string& path, const tw::Json& body) {
    httplib::Client client(std::string(tw::settings::GAMES_ORIGIN));
    client.set_read_timeout(10, 0);
    auto res = client.Post(path, body.dump(), "application/json");
    return res ? res->body : "no answer";
}

std::string stand_in_get(const std::string& path) {
    httplib::Client client(std::string(tw::settings::GAMES_ORIGIN));
    client.set_read_timeout(10, 0);
    auto res = client.Get(path);
    return res ? res->body : "no answer";
}

std::string stand_in_delete(const std::string& path) {
    httplib::Client client(std::string(tw::settings::GAMES_ORIGIN));
    client.set_read_timeout(10, 0);
    auto res = client.Delete(path);
    return res ? std::to_string(res->status) : "no answer";
}

void run_launcher(int argc, char** argv, std::string name, std::function<void(Flow&)> build,
                  LauncherOptions options) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* out = std::getenv("TW_SMOKE_OUT");
    // Static, because the load callback has no captures and the steps' callbacks hold a pointer to
    // it.
    static Flow flow;
    tw::RunHooks hooks;
    hooks.mock_capture_devices = options.mock_capture_devices;
    hooks.after_setup = [&](tw::GtkShell& s, tw::AppContext&) {
        init(name, s, out != nullptr ? out : ".");
        build(flow);
        WebKitWebView* view = s.web_view("main");
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             // Later loads of the same view must not start the steps a second
                             // time.
                             static bool first = true;
                             if (event != WEBKIT_LOAD_FINISHED || !first)
                                 return;
                             first = false;
                             flow.run();
                         }),
                         nullptr);
        // Started at set-up rather than at the first load, so a page that never loads also ends
        // the run, as a failure.
        g_timeout_add_seconds(
            150,
            [](gpointer) -> gboolean {
                check(false, "the smoke test finished in time");
                screenshot("timeout");
                finish();
            },
            nullptr);
    };
    tw::run(argc, argv, hooks);
}

}  // namespace smoke
