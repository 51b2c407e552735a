// The frameless windows resized as a person resizes them, under Xvfb with or without a window
// manager (TW_SMOKE_NO_WM set: none runs): real pointer drags through the X server on the edges
// of "main", "chat" and the resizable pop-out, each stopping at the window's minimum; the edge of
// a maximised window and of the fixed-size pop-out left to the page; and, with a window manager,
// the tooltip of the maximise button gone once the window is maximised. Prints PASS or FAIL per
// check, saves screenshots and exits with 0 when every check passed.
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"
#include "x_pointer.hpp"

namespace {

using namespace smoke;

const bool kWindowManager = std::getenv("TW_SMOKE_NO_WM") == nullptr;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window is on the screen and its size, as the X server last told it.
Box box_of(const std::string& label) {
    Box b;
    GtkWindow* w = window_of(label);
    GdkWindow* gdk = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (gdk != nullptr) {
        gdk_window_get_origin(gdk, &b.x, &b.y);
        b.width = gdk_window_get_width(gdk);
        b.height = gdk_window_get_height(gdk);
    }
    return b;
}

std::string size_text(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

bool has_size(const std::string& label, int width, int height) {
    const Box b = box_of(label);
    return b.width == width && b.height == height;
}

// The page is laid out on the whole window, not on what it was before the drag.
bool view_fills(const std::string& label) {
    const Box b = box_of(label);
    GtkWidget* view = GTK_WIDGET(shell().web_view(label));
    return view != nullptr && gtk_widget_get_allocated_width(view) == b.width &&
           gtk_widget_get_allocated_height(view) == b.height;
}

// The cursor that the window under the pointer shows, compared with the one GDK hands out for
// the name (it keeps one cursor per name).
bool cursor_under_pointer_is(const char* name) {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    if (under == nullptr)
        return false;
    GdkCursor* expected = gdk_cursor_new_from_name(display, name);
    const bool same = expected != nullptr && gdk_window_get_cursor(under) == expected;
    if (expected != nullptr)
        g_object_unref(expected);
    return same;
}

// The text of a tooltip on screen, if one is.
std::optional<std::string> tooltip_shown() {
    std::optional<std::string> text;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l != nullptr; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (std::string(G_OBJECT_TYPE_NAME(w)) != "GtkTooltipWindow" || !gtk_widget_get_mapped(w))
            continue;
        text = "";
        gtk_container_foreach(
            GTK_CONTAINER(w),
            +[](GtkWidget* child, gpointer out) {
                auto* found = static_cast<std::optional<std::string>*>(out);
                if (GTK_IS_BOX(child)) {
                    gtk_container_foreach(
                        GTK_CONTAINER(child),
                        +[](GtkWidget* inner, gpointer out) {
                            if (GTK_IS_LABEL(inner) && gtk_widget_get_visible(inner))
                                *static_cast<std::optional<std::string>*>(out) =
                                    gtk_label_get_text(GTK_LABEL(inner));
                        },
                        found);
                }
            },
            &text);
    }
    g_list_free(list);
    return text;
}

// The tooltip queries of the main window's view made when GTK's delay ends, just before a tooltip
// would be shown (GTK names that timer's source).
int tooltip_popup_queries = 0;

gboolean count_popup_query(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GSource* source = g_main_current_source();
    const char* name = source != nullptr ? g_source_get_name(source) : nullptr;
    if (g_value_get_object(&values[0]) == shell().web_view("main") && name != nullptr &&
        std::string(name) == "[gtk+] tooltip_popup_timeout")
        ++tooltip_popup_queries;
    return TRUE;
}

struct Drag {
    std::string label;
    int from_x, from_y;  // on the window
    int by_x, by_y;      // how far the pointer goes
    int width, height;   // the size the window must end at
};

// Presses at the start, moves the pointer to the end and releases once the window has reached
// the size. A window manager takes the drag over only after its own round trip, and a motion that
// came before it would be lost: until the size is reached the pointer goes there again, one pixel
// off every other time so that each move is a motion.
void drag(const Drag& d, std::function<void(bool)> done) {
    const Box b = box_of(d.label);
    const int x0 = b.x + d.from_x, y0 = b.y + d.from_y;
    const int x1 = x0 + d.by_x, y1 = y0 + d.by_y;
    selftest::x_move(x0, y0);
    selftest::x_button(1, true);
    auto off = std::make_shared<bool>(false);
    wait_until(
        [d, x1, y1, off] {
            if (has_size(d.label, d.width, d.height))
                return true;
            *off = !*off;
            selftest::x_move(x1 + (*off ? 1 : 0), y1 + (*off ? 1 : 0));
            return false;
        },
        30,
        [d, x1, y1, done](bool reached) {
            selftest::x_move(x1, y1);
            selftest::x_button(1, false);
            // After the release the window keeps the size of the last motion.
            wait_until([d] { return has_size(d.label, d.width, d.height); }, 20,
                       [reached, done](bool kept) { done(reached && kept); });
        });
}

// The page is laid out anew once GTK has handled the window's new size, a turn of the loop
// after the X server's word.
void expect_view_fills(const std::string& label, const std::string& what, Done next) {
    wait_until([label] { return view_fills(label); }, 20,
               [label, what, next](bool ok) {
                   check(ok, label + ": its page fills " + what);
                   next();
               });
}

// Points the pointer at a spot of the window's band and checks the cursor it shows there.
void expect_cursor(const std::string& label, int x, int y, const char* cursor,
                   const std::string& where, Done next) {
    const Box b = box_of(label);
    selftest::x_move(b.x + x, b.y + y);
    wait_until([cursor] { return cursor_under_pointer_is(cursor); }, 20,
               [label, where, next](bool ok) {
                   check(ok, label + ": " + where + " shows its resize cursor");
                   next();
               });
}

void drag_right_edge(const std::string& label, Done next) {
    const Box b = box_of(label);
    expect_cursor(label, b.width - 2, b.height / 2, "e-resize", "its right edge", [label, b, next] {
        drag({label, b.width - 2, b.height / 2, 100, 0, b.width + 100, b.height},
             [label, b, next](bool ok) {
                 check(ok, label + ": a drag on its right edge widens it by 100",
                       size_text(box_of(label).width, box_of(label).height) + " for " +
                           size_text(b.width + 100, b.height));
                 expect_view_fills(label, "the wider window", [label, next] {
                     screenshot(label + "-right-edge");
                     next();
                 });
             });
    });
}

void drag_corner(const std::string& label, Done next) {
    const Box b = box_of(label);
    expect_cursor(label, b.width - 2, b.height - 2, "se-resize", "its bottom-right corner",
                  [label, b, next] {
                      drag({label, b.width - 2, b.height - 2, 60, 40, b.width + 60, b.height + 40},
                           [label, next](bool ok) {
                               check(ok, label + ": a drag on its corner grows it both ways",
                                     size_text(box_of(label).width, box_of(label).height));
                               expect_view_fills(label, "the larger window", [label, next] {
                                   screenshot(label + "-corner");
                                   next();
                               });
                           });
                  });
}

// The corner pushed far past the minimum, towards the window's top-left corner.
void drag_to_minimum(const std::string& label, int min_width, int min_height, Done next) {
    const Box b = box_of(label);
    drag({label, b.width - 2, b.height - 2, -(b.width - 40), -(b.height - 40), min_width,
          min_height},
         [label, min_width, min_height, next](bool ok) {
             check(ok, label + ": dragged far in, it stops at " + size_text(min_width, min_height),
                   size_text(box_of(label).width, box_of(label).height));
             expect_view_fills(label, "the window at its minimum", [label, next] {
                 screenshot(label + "-minimum");
                 next();
             });
         });
}

void resize_three_ways(const std::string& label, int min_width, int min_height, Done next) {
    drag_right_edge(label, [label, min_width, min_height, next] {
        drag_corner(label, [label, min_width, min_height, next] {
            drag_to_minimum(label, min_width, min_height, next);
        });
    });
}

// Records the page's presses, so a press the shell left to the page is seen arriving there.
const std::string kRecordPresses =
    "window.__presses = []; addEventListener('mousedown', (e) => "
    "window.__presses.push([e.clientX, e.clientY]), true); return true;";

std::string pressed_near_right_edge(int width) {
    return "return (window.__presses ?? []).some(([x]) => x >= " + std::to_string(width - 5) + ");";
}

// A press and release on the right edge that must reach the page and leave the size alone. The
// band takes any button, so the middle one shows as well whether it is there, and it clicks
// nothing the page would act on.
void press_right_edge_reaches_page(const std::string& label, const std::string& why, Done next) {
    const Box b = box_of(label);
    js(label, kRecordPresses, [label, why, b, next](const std::string&) {
        selftest::x_click(b.x + b.width - 2, b.y + b.height / 2, 2);
        wait_js(label, pressed_near_right_edge(b.width), 20,
                [label, why, b, next](bool reached, const std::string&) {
                    check(reached, label + ": " + why + ", a press on its edge is the page's");
                    check(has_size(label, b.width, b.height), label + ": its size stays",
                          size_text(box_of(label).width, box_of(label).height));
                    next();
                });
    });
}

void open_and_wait(const std::string& label, const std::string& script, Done next) {
    js("main", script, [label, next](const std::string&) {
        wait_until(
            [label] {
                WebKitWebView* view = shell().web_view(label);
                return view != nullptr && gtk_widget_get_mapped(GTK_WIDGET(view));
            },
            20,
            [label, next](bool ok) {
                check(ok, "\"" + label + "\" opens and shows its page");
                next();
            });
    });
}

void build_flow(Flow& flow) {
    flow.then("sign in", sign_in).then("main", [](Done next) {
        resize_three_ways("main", 1000, 640, next);
    });
    if (kWindowManager) {
        flow.then("the tooltip of a button the window moved away from",
                  [](Done next) {
                      js("main",
                         "const r = document.querySelector('.window-controls "
                         "[title=\"Maximize\"]')?.getBoundingClientRect(); return r ? "
                         "JSON.stringify([r.x + r.width / 2, r.y + r.height / 2]) : 'missing';",
                         [next](const std::string& answer) {
                             const tw::Json p = tw::Json::parse(answer, nullptr, false);
                             const Box b = box_of("main");
                             if (!p.is_array()) {
                                 check(false, "the Maximize button", answer);
                                 return next();
                             }
                             const int x = b.x + static_cast<int>(p[0].get<double>());
                             const int y = b.y + static_cast<int>(p[1].get<double>());
                             g_signal_add_emission_hook(
                                 g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET), 0,
                                 count_popup_query, nullptr, nullptr);
                             selftest::x_move(x - 3, y);
                             selftest::x_move(x, y);
                             wait_until([] { return tooltip_shown() == "Maximize"; }, 20,
                                        [x, y, next](bool shown) {
                                            check(shown, "resting on Maximize shows its tooltip");
                                            screenshot("tooltip-before-maximize");
                                            selftest::x_click(x, y, 1);
                                            next();
                                        });
                         });
                  })
            .then("maximised",
                  [](Done next) {
                      wait_js("main",
                              "if (!document.querySelector('.window-controls "
                              "[title=\"Restore\"]')) return false; return new Promise((r) => "
                              "requestAnimationFrame(() => requestAnimationFrame(() => "
                              "r(true))));",
                              20, [next](bool restored, const std::string&) {
                                  check(restored && shell().is_maximized("main").value_or(false),
                                        "the click maximises the window");
                                  // As when the pointer is nudged after the click: GTK asks the
                                  // view what the spot's tooltip is, and shows it after its delay.
                                  tooltip_popup_queries = 0;
                                  gtk_tooltip_trigger_tooltip_query(gdk_display_get_default());
                                  // A query that meets the window still settling (its old
                                  // tooltip's area, its edges standing aside) starts no delay:
                                  // asked again every two seconds, well past the delay, GTK
                                  // must come to ask the view.
                                  static int polls = 0;
                                  polls = 0;
                                  wait_until(
                                      [] {
                                          if (tooltip_popup_queries > 0) {
                                              return true;
                                          }
                                          if (++polls % 20 == 0) {
                                              gtk_tooltip_trigger_tooltip_query(
                                                  gdk_display_get_default());
                                          }
                                          return false;
                                      },
                                      20,
                                      [next](bool asked) {
                                          check(asked, "GTK asks the view for a tooltip again");
                                          const auto tip = tooltip_shown();
                                          check(!tip.has_value(), "no tooltip is left on screen",
                                                tip.value_or(""));
                                          screenshot("tooltip-after-maximize");
                                          next();
                                      });
                              });
                  })
            .then("main, maximised", [](Done next) {
                expect_view_fills("main", "the maximised window", [next] {
                    press_right_edge_reaches_page("main", "maximised", [next] {
                        (void)shell().toggle_maximize("main");
                        wait_until([] { return !shell().is_maximized("main").value_or(true); }, 20,
                                   [next](bool ok) {
                                       check(ok, "main: restored again");
                                       next();
                                   });
                    });
                });
            });
    }
    flow.then("chat",
              [](Done next) {
                  open_and_wait("chat", "document.querySelector('.fp-chats').click(); return true;",
                                [next] { resize_three_ways("chat", 560, 400, next); });
              })
        .then("main large again",
              [](Done next) {
                  // At its minimum the friends column is folded, without the buttons that open
                  // the pop-outs.
                  gtk_window_resize(window_of("main"), 1600, 900);
                  expect_js("main unfolds its friends column", "main",
                            present("[aria-label=\"Friend settings\"]"), 20, next);
              })
        .then("sent-requests",
              [](Done next) {
                  js("main", click("[aria-label=\"Friend settings\"]"), [next](const std::string&) {
                      open_and_wait("sent-requests",
                                    "return [...document.querySelectorAll('.menu-item')]"
                                    ".find((b) => b.textContent.includes('Sent Friend "
                                    "Requests'))?.click() ?? true;",
                                    [next] { resize_three_ways("sent-requests", 400, 300, next); });
                  });
              })
        .then("add-friend", [](Done next) {
            open_and_wait(
                "add-friend",
                "document.querySelector('[aria-label=\"Add a Friend\"]').click(); return true;",
                [next] {
                    press_right_edge_reaches_page("add-friend", "fixed in size", [next] {
                        screenshot("add-friend-fixed");
                        next();
                    });
                });
        });
}

}  // namespace

int main(int argc, char** argv) {
    smoke::run_launcher(argc, argv, kWindowManager ? "resize-smoke" : "resize-smoke-no-wm",
                        build_flow);
}
