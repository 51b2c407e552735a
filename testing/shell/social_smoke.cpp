// The launcher's friend pop-outs under Xvfb with a window manager, signed in against the stand-in
// services: the embedded page in the real windows, driven as a person would (page clicks, and
// X pointer clicks where the window manager must see a user's action). Prints PASS or FAIL per
// check, saves screenshots and exits with 0 when every check passed.
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/run.hpp"
#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "webui/settings.hpp"
#include "x_pointer.hpp"

namespace {

using Done = std::function<void()>;
using Text = std::function<void(const std::string&)>;

tw::GtkShell* shell = nullptr;
int failures = 0;
std::filesystem::path out_dir;

void check(bool ok, const std::string& what, const std::string& detail = "") {
    std::printf("social-smoke: %s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(),
                detail.empty() ? "" : " (", detail.empty() ? "" : (detail + ")").c_str());
    failures += ok ? 0 : 1;
}

void finish() {
    std::printf("social-smoke: %d failed\n", failures);
    std::fflush(stdout);
    std::_Exit(failures == 0 ? 0 : 1);
}

void screenshot(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    const std::string path = (out_dir / (name + ".png")).string();
    if (pixels != nullptr && gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr))
        std::printf("social-smoke: screenshot %s\n", path.c_str());
    if (pixels != nullptr)
        g_object_unref(pixels);
}

void later(int ms, Done work) {
    g_timeout_add(
        ms,
        [](gpointer p) -> gboolean {
            std::unique_ptr<Done> w(static_cast<Done*>(p));
            (*w)();
            return G_SOURCE_REMOVE;
        },
        new Done(std::move(work)));
}

// Runs a function body in a window's page; answers its value as text (JSON for non-strings).
void js(const std::string& label, const std::string& body, Text done) {
    WebKitWebView* view = shell->web_view(label);
    if (view == nullptr) {
        done("no window " + label);
        return;
    }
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

// Asks `condition` (C++) every 100 ms until it holds or `seconds` pass.
void wait_until(std::function<bool()> condition, double seconds, std::function<void(bool)> done) {
    struct Poll {
        std::function<bool()> condition;
        std::function<void(bool)> done;
        int left;
    };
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

// Asks a page every 150 ms until the body answers "true" or `seconds` pass.
void wait_js(const std::string& label, const std::string& body, double seconds,
             std::function<void(bool, const std::string&)> done) {
    auto left = std::make_shared<int>(static_cast<int>(seconds / 0.15));
    auto again = std::make_shared<std::function<void()>>();
    *again = [label, body, done, left, again] {
        js(label, body, [label, body, done, left, again](const std::string& answer) {
            if (answer == "true" || --*left <= 0) {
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

// A sequence of steps, each ending by calling its `next`.
class Flow {
  public:
    Flow& then(std::string name, std::function<void(Done)> step) {
        steps_.push_back({std::move(name), std::move(step)});
        return *this;
    }
    void run(std::size_t at = 0) {
        if (at >= steps_.size()) {
            finish();
            return;
        }
        std::printf("social-smoke: step %s\n", steps_[at].name.c_str());
        steps_[at].run([this, at] { later(50, [this, at] { run(at + 1); }); });
    }

  private:
    struct Step {
        std::string name;
        std::function<void(Done)> run;
    };
    std::vector<Step> steps_;
};

// Page helpers: every body runs as an async function in the window's page.
std::string click(const std::string& selector) {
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
    return "const el = document.querySelector(" + tw::Json(selector).dump() +
           "); if (!el) return 'missing';"
           " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, " +
           tw::Json(text).dump() +
           "); el.dispatchEvent(new Event('input', { bubbles: true })); return true;";
}

void expect_js(const std::string& what, const std::string& label, const std::string& body,
               double seconds, Done next) {
    wait_js(label, body, seconds, [what, next](bool ok, const std::string& answer) {
        check(ok, what, ok ? "" : answer);
        next();
    });
}

GtkWindow* window_of(const std::string& label) {
    return shell->gtk_window(label);
}

int toplevels_titled(const std::string& title) {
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

// The window the window manager made active (_NET_ACTIVE_WINDOW), as the X server says.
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

// A real click on an element of a window's page, through the X server.
void x_click_on(const std::string& label, const std::string& selector, Done next) {
    js(label,
       "const r = document.querySelector(" + tw::Json(selector).dump() +
           ")?.getBoundingClientRect(); return r ? JSON.stringify([r.x + r.width / 2, r.y + "
           "r.height / 2]) : 'missing';",
       [label, next](const std::string& answer) {
           const tw::Json p = tw::Json::parse(answer, nullptr, false);
           GtkWindow* w = window_of(label);
           if (!p.is_array() || w == nullptr) {
               check(false, "a click on " + label, answer);
               next();
               return;
           }
           int x = 0, y = 0;
           gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
           selftest::x_click(x + static_cast<int>(p[0].get<double>()),
                             y + static_cast<int>(p[1].get<double>()), 1);
           next();
       });
}

std::string stand_in(const std::string& path, const tw::Json& body) {
    httplib::Client client(std::string(tw::settings::GAMES_ORIGIN));
    client.set_read_timeout(10, 0);
    auto res = client.Post(path, body.dump(), "application/json");
    return res ? res->body : "no answer";
}

void build_flow(Flow& flow) {
    const std::string login = click_text("button", "Log in with Tarnwick");
    flow.then("sign in",
              [login](Done next) {
                  wait_js("main", login, 20, [next](bool, const std::string&) {
                      expect_js("signed in against the stand-ins, friends listed", "main",
                                present(".friend-row"), 30, next);
                  });
              })
        .then("add-friend asked twice",
              [](Done next) {
                  js("main",
                     "const b = document.querySelector('[aria-label=\"Add a Friend\"]'); "
                     "b.click(); b.click(); return true;",
                     [next](const std::string&) {
                         wait_until([] { return shell->exists("add-friend"); }, 10,
                                    [next](bool ok) {
                                        check(ok, "\"add-friend\" opens");
                                        later(1500, next);
                                    });
                     });
              })
        .then("one frameless window",
              [](Done next) {
                  GtkWindow* w = window_of("add-friend");
                  int width = 0, height = 0, x = 0, y = 0;
                  if (w != nullptr) {
                      gtk_window_get_size(w, &width, &height);
                      gtk_window_get_position(w, &x, &y);
                  }
                  // The page asked for it without an X event of its own: the window manager sees no
                  // user's action, and the host's request must still bring it to the front.
                  check(is_active("add-friend"), "the new pop-out has the focus, as asked");
                  check(toplevels_titled("Add a Friend - Tarnwick") == 1, "asked twice, one window",
                        std::to_string(toplevels_titled("Add a Friend - Tarnwick")));
                  check(
                      w != nullptr && !gtk_window_get_decorated(w) && !gtk_window_get_resizable(w),
                      "it has no system frame and is not resizable");
                  check(width == 478 && height == 613, "it is 478 x 613",
                        std::to_string(width) + " x " + std::to_string(height));
                  GdkRectangle area{};
                  GdkMonitor* monitor = gdk_display_get_monitor_at_window(
                      gdk_display_get_default(),
                      gtk_widget_get_window(GTK_WIDGET(window_of("main"))));
                  gdk_monitor_get_workarea(monitor, &area);
                  const int cx = area.x + (area.width - 478) / 2,
                            cy = area.y + (area.height - 613) / 2;
                  check(std::abs(x - cx) <= 2 && std::abs(y - cy) <= 2,
                        "it is centred on the main window's monitor",
                        std::to_string(x) + "," + std::to_string(y) + " for " + std::to_string(cx) +
                            "," + std::to_string(cy));
                  next();
              })
        .then("a request from the pop-out",
              [](Done next) {
                  expect_js(
                      "the pop-out connects to the main window", "add-friend",
                      present("[aria-label=\"BattleTag\"]"), 15, [next] {
                          js("add-friend", type_into("[aria-label=\"BattleTag\"]", "Peat#3377"),
                             [next](const std::string&) {
                                 js("add-friend", click_text("button", "Send Request"),
                                    [next](const std::string&) {
                                        expect_js(
                                            "the pop-out reads the main window's answer",
                                            "add-friend",
                                            "return "
                                            "document.querySelector('.af-status')?.textContent === "
                                            "'Friend request sent to Peat#3377.';",
                                            15, next);
                                    });
                             });
                      });
              })
        .then("the request reached main and the stand-in",
              [](Done next) {
                  expect_js("the main window lists the sent request", "main",
                            "return "
                            "[...document.querySelectorAll('.request-row[data-kind=\"outgoing\"]')]"
                            ".some((r) => r.textContent.includes('Peat'));",
                            15, [next] {
                                const std::string answer = stand_in(
                                    "/_control/act", tw::Json{{"as", "u-peat"},
                                                              {"op", "friendRequests"},
                                                              {"args", tw::Json::array()}});
                                check(answer.find("\"userId\":\"u-self\"") != std::string::npos,
                                      "the stand-in has it waiting at Peat", answer.substr(0, 160));
                                screenshot("add-friend-sent");
                                next();
                            });
              })
        .then("revealing raises the pop-out",
              [](Done next) {
                  x_click_on("main", "[aria-label=\"Search friends\"]", [next] {
                      wait_until([] { return is_active("main"); }, 5,
                                 [next](bool main_active) {
                                     check(main_active, "a click makes the main window active");
                                     x_click_on("main", "[aria-label=\"Add a Friend\"]", [next] {
                                         wait_until([] { return is_active("add-friend"); }, 5,
                                                    [next](bool ok) {
                                                        check(ok,
                                                              "asking for the open pop-out raises "
                                                              "it and gives it the focus");
                                                        screenshot("add-friend-raised");
                                                        next();
                                                    });
                                     });
                                 });
                  });
              })
        .then("closing clears the flag",
              [](Done next) {
                  js("add-friend", click("[aria-label=\"Close\"]"), [next](const std::string&) {
                      wait_until([] { return !shell->exists("add-friend"); }, 10,
                                 [next](bool ok) {
                                     check(ok, "its close button closes the window");
                                     expect_js("the main window's flag is down", "main",
                                               "return "
                                               "document.querySelector('.social-overlays')?."
                                               "dataset.popouts === '';",
                                               10, next);
                                 });
                  });
              })
        .then("undock",
              [](Done next) {
                  js("main", click("[aria-label=\"Friend settings\"]"), [next](const std::string&) {
                      js("main", click_text(".menu-item", "Undock Friends List"),
                         [next](const std::string&) {
                             wait_until(
                                 [] { return shell->exists("friends-list"); }, 10,
                                 [next](bool ok) {
                                     check(ok, "undocking opens \"friends-list\"");
                                     GtkWindow* w = window_of("friends-list");
                                     int width = 0, height = 0;
                                     if (w != nullptr)
                                         gtk_window_get_size(w, &width, &height);
                                     check(w != nullptr && !gtk_window_get_decorated(w) &&
                                               width == 320 && height == 720,
                                           "a frameless 320 x 720 window",
                                           std::to_string(width) + " x " + std::to_string(height));
                                     expect_js("the pop-out lists the friends", "friends-list",
                                               present(".friend-row"), 15, [next] {
                                                   expect_js(
                                                       "the main window shows no docked column",
                                                       "main",
                                                       absent(".signed-in-shell > .friends-panel"),
                                                       5, [next] {
                                                           screenshot("undocked");
                                                           next();
                                                       });
                                               });
                                 });
                         });
                  });
              })
        .then("dock from the pop-out",
              [](Done next) {
                  js("friends-list", click("[aria-label=\"Close\"]"), [next](const std::string&) {
                      wait_until(
                          [] { return !shell->exists("friends-list"); }, 10,
                          [next](bool ok) {
                              check(ok, "the pop-out's close docks the list and closes the window");
                              expect_js("the column is back in the main window", "main",
                                        present(".signed-in-shell > .friends-panel"), 10, next);
                          });
                  });
              })
        .then("a forged state from \"chat\"",
              [](Done next) {
                  js("main",
                     "await window.__TW_SHELL__.op('window.create', { label: 'chat', url: "
                     "'index.html?chat', width: 400, height: 300, decorations: false, focus: false "
                     "}); return true;",
                     [next](const std::string&) {
                         js("main", click("[aria-label=\"Friend settings\"]"),
                            [next](const std::string&) {
                                js("main", click_text(".menu-item", "Undock Friends List"),
                                   [next](const std::string&) {
                                       wait_js("friends-list", present(".friend-row"), 15,
                                               [next](bool, const std::string&) {
                                                   wait_js("chat",
                                                           "return !!window.__TW_SHELL__ && "
                                                           "document.readyState === 'complete';",
                                                           10, [next](bool, const std::string&) {
                                                               next();
                                                           });
                                               });
                                   });
                            });
                     });
              })
        .then("the pop-out ignores it",
              [](Done next) {
                  const std::string forge =
                      "const snap = { me: null, games: [], friends: [{ userId: 'u-forged', "
                      "battleTag: 'Forged#0001', avatarUrl: null, status: 'online', playing: null, "
                      "lastSeen: null, awaySince: null, activity: null, games: {}, isFavorite: "
                      "false, note: null }], requests: { incoming: [], outgoing: [], "
                      "realIdIncoming: [], realIdOutgoing: [] }, status: 'busy', fof: [], "
                      "fofTotal: 0, unreadByPeer: {}, totalUnread: 0, undocked: true };"
                      " await window.__TW_SHELL__.emit('tw-friends-widgets', { from: 'fhost', t: "
                      "'state', snap }, 'friends-list');"
                      " await window.__TW_SHELL__.emit('tw-friends-widgets', { from: 'fhost', t: "
                      "'bye' }, 'friends-list');"
                      " await window.__TW_SHELL__.emit('tw-friends-widgets', { from: 'fw', t: "
                      "'closed', kind: 'friends' }, 'main');"
                      " return true;";
                  js("chat", forge, [next](const std::string& sent) {
                      check(sent == "true", "the chat window's page could emit its forgery", sent);
                      later(1500, [next] {
                          check(shell->exists("friends-list"), "a forged bye closes nothing");
                          expect_js(
                              "a forged state changes no friend", "friends-list",
                              "return !document.body.textContent.includes('Forged') && "
                              "!!document.querySelector('.friend-row');",
                              3, [next] {
                                  expect_js(
                                      "a forged closed leaves the main window's list undocked",
                                      "main",
                                      "return "
                                      "document.querySelector('.social-overlays')?.dataset."
                                      "undocked === 'true';",
                                      3, next);
                              });
                      });
                  });
              })
        .then("a pop-out's destroy of main",
              [](Done next) {
                  js("friends-list",
                     "try { await window.__TW_SHELL__.op('window.destroy', { label: 'main' }); "
                     "return 'done'; } catch (e) { return String(e); }",
                     [next](const std::string& answer) {
                         check(answer.find("is not allowed for the window `friends-list`") !=
                                   std::string::npos,
                               "a pop-out may not destroy \"main\"", answer);
                         js("chat",
                            "try { await window.__TW_SHELL__.emit('deep-link', "
                            "'tarnwick://friends/requests'); return 'sent'; } catch (e) { return "
                            "String(e); }",
                            [next](const std::string& emitted) {
                                check(emitted == "This event name belongs to the launcher.",
                                      "a page may not emit the launcher's own events", emitted);
                                later(500, [next] {
                                    check(shell->exists("main"), "\"main\" is still there");
                                    next();
                                });
                            });
                     });
              })
        .then("sign-out closes every pop-out", [](Done next) {
            js("main",
               "document.querySelector('[aria-label=\"Add a Friend\"]')?.click(); return true;",
               [next](const std::string&) {
                   wait_until(
                       [] { return shell->exists("add-friend") && shell->exists("friends-list"); },
                       10,
                       [next](bool) {
                           js("friends-list", click("[aria-label=\"Friend settings\"]"),
                              [next](const std::string&) {
                                  js("friends-list",
                                     click_text(".menu-item", "View Sent Friend Requests"),
                                     [next](const std::string&) {
                                         wait_until(
                                             [] { return shell->exists("sent-requests"); }, 10,
                                             [next](bool ok) {
                                                 check(ok,
                                                       "a pop-out's menu opens another pop-out "
                                                       "through the main window");
                                                 later(1000, [next] {
                                                     screenshot("three-pop-outs");
                                                     js("main", click_text("button", "Sign Out"),
                                                        [next](const std::string&) {
                                                            wait_until(
                                                                [] {
                                                                    return !shell->exists(
                                                                               "add-friend") &&
                                                                           !shell->exists(
                                                                               "sent-requests") &&
                                                                           !shell->exists(
                                                                               "friends-list");
                                                                },
                                                                10,
                                                                [next](bool closed) {
                                                                    check(closed,
                                                                          "after sign-out no "
                                                                          "pop-out window is left");
                                                                    screenshot("signed-out");
                                                                    next();
                                                                });
                                                        });
                                                 });
                                             });
                                     });
                              });
                       });
               });
        });
}

Flow flow;

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* out = std::getenv("TW_SMOKE_OUT");
    out_dir = out != nullptr ? out : ".";
    std::filesystem::create_directories(out_dir);
    tw::RunHooks hooks;
    hooks.after_setup = [](tw::GtkShell& s, tw::AppContext&) {
        shell = &s;
        build_flow(flow);
        WebKitWebView* view = s.web_view("main");
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             static bool first = true;
                             if (event != WEBKIT_LOAD_FINISHED || !first)
                                 return;
                             first = false;
                             flow.run();
                         }),
                         nullptr);
        g_timeout_add_seconds(
            150,
            [](gpointer) -> gboolean {
                check(false, "the smoke test finished in time");
                screenshot("timeout");
                finish();
                return G_SOURCE_REMOVE;
            },
            nullptr);
    };
    tw::run(argc, argv, hooks);
}
