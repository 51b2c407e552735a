/*
 * Checks the shell's desktop behaviour in a running GTK program and reports each verdict through a
 * Checks object. One stalled HTTP server is shared: adjust_config_for_desktop_checks starts it and
 * lets "chat" fetch from it, so that call has to come before run_desktop_checks. watch_first_paint
 * compares background colours, first as set in the views and later as a pixel on the screen.
 * run_desktop_checks returns early and goes on in main-loop callbacks, the paste check first and
 * the window-gone fetch after it. The shell is held by reference throughout, so it must outlive
 * those callbacks.
 */
#include "desktop_checks.hpp"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/gtk/gtk_shell.hpp"
#include "platform/linux/scoped_fetch.hpp"
#include "smoke_kit.hpp"
#include "testing/raw_server.hpp"
#include "webui/app_config.hpp"
#include "webui/settings.hpp"
#include "x_pointer.hpp"

namespace selftest {
namespace {

using Text = std::function<void(const std::string&)>;

using smoke::js_in_view;

// Calls `step` every 100 ms until it says done or the tries run out.
void every_100ms(int tries, std::function<bool(bool last)> step) {
    // Owned by the timer and deleted by the callback that ends it.
    struct Poll {
        int left;
        std::function<bool(bool)> step;
    };
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            auto* poll = static_cast<Poll*>(data);
            // Counting down before the call makes `last` true on the final try. With 150 tries the
            // first call comes after 100 ms with 149 left, the last after about 15 s with 0 left,
            // and then the timer ends whatever the step returns.
            --poll->left;
            if (poll->step(poll->left <= 0) || poll->left <= 0) {
                delete poll;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        new Poll{tries, std::move(step)});
}

// Asks the page again every 100 ms until `ready` holds for its answer, then calls `done` with
// whether it did and the last answer.
void poll_js(WebKitWebView* view, std::string body, int tries,
             std::function<bool(const std::string&)> ready,
             std::function<void(bool, const std::string&)> done) {
    // Shared by the callbacks of one poll, because the poll goes on after poll_js has returned.
    struct Ask {
        WebKitWebView* view;
        std::string body;
        std::function<bool(const std::string&)> ready;
        std::function<void(bool, const std::string&)> done;
        int left;
    };
    auto ask =
        std::make_shared<Ask>(Ask{view, std::move(body), std::move(ready), std::move(done), tries});
    // The function holds a pointer to itself, which keeps it alive while an answer or a timer is
    // pending.
    auto again = std::make_shared<std::function<void()>>();
    *again = [ask, again] {
        js_in_view(ask->view, ask->body, [ask, again](const std::string& answer) {
            // A try is used up only by an answer that is not ready, so `tries` limits the number
            // of answers and not the time. With 100 tries there are at most 100 questions and 99
            // pauses. `ready` can run twice on the same answer and so must have no side effects.
            if (ask->ready(answer) || --ask->left <= 0) {
                ask->done(ask->ready(answer), answer);
                *again = nullptr;  // ends the cycle of references
                return;
            }
            g_timeout_add(
                100,
                [](gpointer p) -> gboolean {
                    auto* next = static_cast<std::function<void()>*>(p);
                    (*next)();
                    // The timer owns this copy of the function; the next question has its own
                    // references by now.
                    delete next;
                    return G_SOURCE_REMOVE;
                },
                new std::function<void()>(*again));
        });
    };
    (*again)();
}

GdkRGBA page_background() {
    GdkRGBA colour{};
    gdk_rgba_parse(&colour, std::string(tw::settings::PAGE_BACKGROUND).c_str());
    return colour;
}

// Compares red, green and blue but not alpha. Each may differ by less than 3/255, so a channel of
// 30 matches 32 but not 34, which leaves room for rounding on the way to the screen.
bool same_colour(const GdkRGBA& a, const GdkRGBA& b) {
    const auto close = [](double x, double y) { return std::fabs(x - y) < 3.0 / 255; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// Gives the form #rrggbb for the reports: a channel of 0.5 becomes 127.5, rounds to 128 and prints
// as 80.
std::string colour_text(const GdkRGBA& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(c.red * 255)),
                  static_cast<int>(std::lround(c.green * 255)),
                  static_cast<int>(std::lround(c.blue * 255)));
    return text;
}

// Where a point of a view is on the X server's root window.
bool root_point(GtkWidget* view, int x, int y, int& root_x, int& root_y) {
    GtkWidget* top = gtk_widget_get_toplevel(view);
    GdkWindow* gdk = gtk_widget_get_window(top);
    int in_top_x = 0, in_top_y = 0, origin_x = 0, origin_y = 0;
    // There is no GdkWindow until the toplevel is realized. On failure root_x and root_y keep
    // their old values.
    if (gdk == nullptr || !gtk_widget_translate_coordinates(view, top, x, y, &in_top_x, &in_top_y))
        return false;
    gdk_window_get_origin(gdk, &origin_x, &origin_y);
    // A toplevel at 100,50 and a point 30,30 inside it give 130,80.
    root_x = origin_x + in_top_x;
    root_y = origin_y + in_top_y;
    return true;
}

// Reads from the root window, so it gets what is really on the screen at that point, including
// another window lying on top.
std::optional<GdkRGBA> pixel_at(int root_x, int root_y) {
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), root_x, root_y, 1, 1);
    if (pixels == nullptr)
        return std::nullopt;
    // With a single pixel the row stride plays no part: the first three bytes are red, green and
    // blue. They are copied before the pixbuf is released.
    const guchar* p = gdk_pixbuf_get_pixels(pixels);
    GdkRGBA c{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0};
    g_object_unref(pixels);
    return c;
}

// ---- the window-gone fetch ----

tw::testing::RawServer& stalled_server() {
    // Created at the first call and the same object from then on, so the config, the fetch and the
    // counters all refer to one server. The handler reads a request and sends no reply; it just
    // waits for the client to close the connection.
    static tw::testing::RawServer server([](int fd, tw::testing::RawServer& s) {
        if (s.read_request(fd))
            s.wait_for_hang_up(fd);
    });
    return server;
}

constexpr const char* kProbePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Fetch probe</title></head>"
    "<body><p>A page fetch to a server that never answers.</p></body></html>";

// Starts a fetch that cannot finish by itself, destroys its window and waits for the server to see
// the connection close. `then` is called on failure too, so the sequence goes on.
void check_fetch_ends_with_its_window(tw::GtkShell& shell, const Checks& checks,
                                      std::function<void()> then) {
    tw::WindowSpec spec;
    // Has to be the label whose fetch scope adjust_config_for_desktop_checks extends.
    spec.label = "chat";
    spec.address = "desktop_probe.html";
    spec.title = "Fetch probe";
    spec.width = 400;
    spec.height = 200;
    spec.visible = false;
    if (auto made = shell.create_window(spec); !made) {
        checks.check(false, "a page fetch ends when its window is destroyed", made.error());
        then();
        return;
    }
    // Carries the check across the callbacks and is deleted in the last step of the poll.
    struct Run {
        tw::GtkShell& shell;
        Checks checks;
        std::function<void()> then;
    };
    auto* run = new Run{shell, checks, std::move(then)};
    g_signal_connect(shell.web_view("chat"), "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED)
                             return;
                         // Without this, another finished load would start a second run on the
                         // same data.
                         g_signal_handlers_disconnect_by_data(view, data);
                         auto* run = static_cast<Run*>(data);
                         const std::string url = stalled_server().origin() + "/never";
                         // The script returns at once and does not wait for the fetch, which stays
                         // pending. The catch keeps its later failure from becoming an unhandled
                         // rejection.
                         js_in_view(view,
                                    "window.__TW_SHELL__.op('http.fetch', { url: '" + url +
                                        "' }).catch(() => {}); return 'sent';",
                                    [](const std::string&) {});
                         // Once the server holds the request, the window goes; the server
                         // must see the transfer end soon, long before its low-speed limit.
                         auto phase = std::make_shared<int>(0);
                         every_100ms(150, [run, phase](bool last) {
                             tw::testing::RawServer& server = stalled_server();
                             // Phase 0 waits for the request to arrive, phase 1 for the hang-up.
                             // Destroying the window earlier could end the fetch before the server
                             // had seen it, and nothing would be tested.
                             if (*phase == 0 && server.requests == 1) {
                                 *phase = 1;
                                 (void)run->shell.destroy("chat");
                             }
                             const bool ended = *phase == 1 && server.hang_ups == 1;
                             if (!ended && !last)
                                 return false;
                             run->checks.check(
                                 ended, "a page fetch ends when its window is destroyed",
                                 "requests " + std::to_string(server.requests.load()) +
                                     ", hang-ups " + std::to_string(server.hang_ups.load()));
                             // If the request did not arrive, the window is still there and must
                             // not be left to what follows.
                             if (run->shell.exists("chat"))
                                 (void)run->shell.destroy("chat");
                             // Moved out first, because deleting `run` would destroy the callback
                             // with it.
                             auto then = std::move(run->then);
                             delete run;
                             then();
                             return true;
                         });
                     }),
                     run);
}

// ---- the paste ----

struct ClipboardOwner {
    // Stays 0 when no child was started.
    GPid pid = 0;
    bool ready = false;
    std::string detail;

    // Starts the other program and blocks until it prints its line or closes its output. The text
    // is on offer only while that child runs, so this object must live until the paste is over.
    explicit ClipboardOwner(const std::string& text) {
        std::string program = TW_CLIPBOARD_OWNER;
        std::string value = text;
        char* argv[] = {program.data(), value.data(), nullptr};
        gint out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                      &pid, nullptr, &out, nullptr, &error)) {
            detail = std::string("not started: ") + error->message;
            g_error_free(error);
            return;
        }
        // The stream takes over the descriptor, so fclose closes both. The child writes nothing
        // after its one line.
        FILE* lines = fdopen(out, "r");
        char line[64] = {};
        ready = std::fgets(line, sizeof line, lines) != nullptr && std::string(line) == "ready\n";
        std::fclose(lines);
        detail = ready ? "" : "the clipboard owner did not say ready";
    }
    ~ClipboardOwner() {
        // A pid of 0 would make kill signal this program's whole process group.
        if (pid != 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
        }
    }
};

// Some characters take several bytes in UTF-8, so the comparison also catches text whose encoding
// was damaged on the way.
constexpr const char* kPastedText = "Copied elsewhere: Grüße ✓ 42";

// Returns the field's measured centre, since borders and padding can add to the given size. The
// order and spelling of the keys must match the format in point_of.
constexpr const char* kAddField =
    "const f = document.createElement('input');"
    "f.id = 'tw-paste-probe'; f.type = 'text'; f.placeholder = 'paste here';"
    "f.style.cssText = 'position:fixed;left:40px;top:40px;width:360px;height:32px;z-index:99999';"
    "document.body.appendChild(f); f.focus();"
    "const r = f.getBoundingClientRect();"
    "return JSON.stringify({ x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / "
    "2) });";

// The menu's Paste row once the menu has finished appearing.
constexpr const char* kFindPaste =
    "const menu = document.querySelector('[role=menu]');"
    "if (!menu || menu.getAnimations({ subtree: true }).some((a) => a.playState === 'running')) "
    "return '';"
    "const row = [...menu.querySelectorAll('[role=menuitem]')].find((b) => b.textContent.trim() "
    "=== 'Paste');"
    "if (!row) return '';"
    "const r = row.getBoundingClientRect();"
    "return JSON.stringify({ x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / "
    "2) });";

constexpr const char* kFieldValue =
    "const f = document.getElementById('tw-paste-probe'); return f ? f.value : 'no field';";

struct Point {
    int x = 0, y = 0;
};

// Reads exactly the form the scripts produce: {"x":220,"y":56} gives 220,56. An empty answer gives
// nothing, which the menu poll takes as not there yet.
std::optional<Point> point_of(const std::string& json) {
    int x = 0, y = 0;
    if (std::sscanf(json.c_str(), "{\"x\":%d,\"y\":%d}", &x, &y) != 2)
        return std::nullopt;
    return Point{x, y};
}

// Page coordinates serve as widget coordinates here, which holds for a page that is not zoomed.
// Button 1 is the left one and 3 the right one.
bool click_in_view(WebKitWebView* view, Point p, unsigned button) {
    int rx = 0, ry = 0;
    return root_point(GTK_WIDGET(view), p.x, p.y, rx, ry) && x_click(rx, ry, button);
}

// Takes the clipboard in another process, adds a field, right-clicks it, clicks Paste in the menu
// and waits for the text to appear in the field.
void check_paste(tw::GtkShell& shell, const Checks& checks, std::function<void()> then) {
    constexpr const char* what =
        "Paste in a text field's menu brings in text copied in another program";
    WebKitWebView* view = shell.web_view("main");
    auto owner = std::make_shared<ClipboardOwner>(kPastedText);
    // Each path ends here once. The captured owner keeps the child and its clipboard alive as long
    // as a copy of this function exists. The verdict is given first; the wait for the menu only
    // serves the picture, so its result is ignored.
    auto finish = [checks, then, owner, view](bool ok, const std::string& detail) {
        checks.check(ok, what, detail);
        // Once the menu has gone, so the picture shows the field and what it holds.
        poll_js(
            view, "return document.querySelector('[role=menu]') ? 'open' : 'gone';", 50,
            [](const std::string& menu) { return menu == "gone"; },
            [checks, then, view](bool, const std::string&) {
                checks.screenshot("paste.png");
                // The field may be missing when the check failed early, hence the optional call.
                js_in_view(view, "document.getElementById('tw-paste-probe')?.remove(); return '';",
                           [then](const std::string&) { then(); });
            });
    };
    if (!owner->ready) {
        finish(false, owner->detail);
        return;
    }
    js_in_view(view, kAddField, [view, finish](const std::string& answer) {
        const auto field = point_of(answer);
        if (!field || !click_in_view(view, *field, 3)) {
            finish(false, "no field to right-click: " + answer);
            return;
        }
        poll_js(
            view, kFindPaste, 100, [](const std::string& a) { return point_of(a).has_value(); },
            [view, finish](bool found, const std::string& row) {
                // Reading the point is valid because `found` is true only if point_of accepted
                // this same answer.
                if (!found || !click_in_view(view, *point_of(row), 1)) {
                    finish(false, "the text field's menu showed no Paste");
                    return;
                }
                // The text arrives some time after the click, so the value is polled. On a timeout
                // the report shows what the field held last.
                poll_js(
                    view, kFieldValue, 100,
                    [](const std::string& value) { return value == kPastedText; },
                    [finish](bool pasted, const std::string& value) {
                        finish(pasted, "the field holds \"" + value + "\"");
                    });
            });
    });
}

// ---- the first paint ----

struct FirstPaint {
    tw::GtkShell& shell;
    Checks checks;
};

// Runs once from the idle loop and takes ownership of `data`, which is freed on return.
gboolean look_at_first_paint(gpointer data) {
    std::unique_ptr<FirstPaint> watch(static_cast<FirstPaint*>(data));
    WebKitWebView* view = watch->shell.web_view("main");
    // Waits until the X server has handled the drawing requests, or the pixel could be older than
    // the frame.
    gdk_display_sync(gdk_display_get_default());
    int rx = 0, ry = 0;
    const bool placed = root_point(GTK_WIDGET(view), 30, 30, rx, ry);
    const auto seen = placed ? pixel_at(rx, ry) : std::nullopt;
    watch->checks.screenshot("first-paint.png");
    // Only explains the result: the colour must be right whether or not the page has loaded.
    const std::string loading =
        webkit_web_view_is_loading(view) ? "page still loading" : "page loaded";
    watch->checks.check(seen && same_colour(*seen, page_background()),
                        "\"main\" shows the page's background at its first paint",
                        (seen ? colour_text(*seen) : std::string("no pixel")) + ", " + loading);
    return G_SOURCE_REMOVE;
}

// During "draw" the frame is still being composed and is not on the screen yet, so the look is
// left to an idle callback. Disconnecting first keeps a second frame from using `data` again after
// it is freed.
gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer data) {
    g_signal_handlers_disconnect_by_data(window, data);
    g_idle_add(look_at_first_paint, data);
    return FALSE;
}

}  // namespace

void adjust_config_for_desktop_checks(tw::AppConfig& config) {
    tw::testing::RawServer& server = stalled_server();
    server.serve();
    auto& scope = config.permissions["chat"].fetch_scope;
    // The pattern covers every path on the server, among them the /never that the check fetches.
    scope.insert(scope.begin(), server.origin() + "/*");
}

// Supplies the probe page from memory. The key has a leading slash, though the window's address
// has none; other keys give nothing.
std::optional<std::vector<unsigned char>> desktop_check_file(std::string_view key) {
    if (key != "/desktop_probe.html")
        return std::nullopt;
    const std::string_view page(kProbePage);
    return std::vector<unsigned char>(page.begin(), page.end());
}

// Call it once the windows exist but before "main" has drawn, or the frame it catches is not the
// first. The loop reads the colour set on each view, while the later look reads the screen.
void watch_first_paint(tw::GtkShell& shell, const Checks& checks) {
    const GdkRGBA wanted = page_background();
    for (const std::string& label : shell.labels()) {
        GdkRGBA shown{};
        webkit_web_view_get_background_color(shell.web_view(label), &shown);
        checks.check(same_colour(shown, wanted),
                     "a window's view has the page's background before its page loads",
                     label + ": " + colour_text(shown) + ", the page's " + colour_text(wanted));
    }
    GtkWindow* main = shell.gtk_window("main");
    if (main == nullptr)
        return;
    // The first frame GTK draws of "main": what a person sees before the page has painted.
    auto* watch = new FirstPaint{shell, checks};
    // Connected after the default handler, so it runs when the window's content has been drawn.
    // The handler passes `watch` on to the idle callback, which frees it.
    g_signal_connect_after(main, "draw", G_CALLBACK(on_first_draw), watch);
}

void run_desktop_checks(tw::GtkShell& shell, const Checks& checks, std::function<void()> then) {
    // The fetch check starts only from the paste check's final callback, so the two do not
    // overlap, and `then` follows the second.
    check_paste(shell, checks, [&shell, checks, then = std::move(then)] {
        check_fetch_ends_with_its_window(shell, checks, then);
    });
}

}  // namespace selftest
