// The launcher's friend pop-outs under Xvfb with a window manager, signed in against the stand-in
// services: the embedded page in the real windows, driven as a person would (page clicks, and
// X pointer clicks where the window manager must see a user's action). Prints PASS or FAIL per
// check, saves screenshots and exits with 0 when every check passed.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"

namespace {

using namespace smoke;

// The steps form one story and cannot be reordered freely, since each works on the windows the
// earlier ones left. "add-friend" stays open until its close button is tested; "friends-list" is
// undocked, docked, then undocked again beside a "chat" window that plays the forger; the sign-out
// at the end needs pop-outs still open.
void build_flow(Flow& flow) {
    flow.then("sign in", sign_in)
        .then("add-friend asked twice",
              [](Done next) {
                  js("main",
                     "const b = document.querySelector('[aria-label=\"Add a Friend\"]'); "
                     "b.click(); b.click(); return true;",
                     [next](const std::string&) {
                         // Both clicks fall in one run of the script, so the second comes before
                         // the page can hear that the first one's window is open. The count of
                         // windows is checked in the next step.
                         wait_until([] { return shell().exists("add-friend"); }, 10,
                                    [next](bool ok) {
                                        check(ok, "\"add-friend\" opens");
                                        // Placed and brought to the front by the window
                                        // manager: waited for, a loaded machine takes its time.
                                        wait_until([] { return is_active("add-friend"); }, 20,
                                                   [next](bool) { next(); });
                                    });
                     });
              })
        .then("one frameless window",
              [](Done next) {
                  GtkWindow* w = window_of("add-friend");
                  // Zeros stay when there is no window, so the size check below fails with "0 x 0"
                  // instead of the test crashing.
                  int width = 0, height = 0, x = 0, y = 0;
                  if (w != nullptr) {
                      gtk_window_get_size(w, &width, &height);
                      gtk_window_get_position(w, &x, &y);
                  }
                  // The page asked for it without an X event of its own: the window manager sees no
                  // user's action, and the host's request must still bring it to the front.
                  check(is_active("add-friend"), "the new pop-out has the focus, as asked");
                  // Were each click to open its own window, both would carry this title and the
                  // count would be 2.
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
                  // The expected corner is worked out from the monitor's work area, which leaves
                  // out panels and docks. With an area of 1280 x 1024 at 0,0 it is (1280 - 478) /
                  // 2 = 401 and (1024 - 613) / 2 = 205, the half pixel dropped; the check allows 2
                  // pixels either way for such rounding.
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
                  // The tag field is the sign that the pop-out is connected, and it must be there
                  // before the typing, which is tried only once.
                  expect_js(
                      "the pop-out connects to the main window", "add-friend",
                      present("[aria-label=\"PlayerTag\"]"), 15, [next] {
                          js("add-friend", type_into("[aria-label=\"PlayerTag\"]", "Peat#3377"),
                             [next](const std::string&) {
                                 // A separate call from the typing, so the page gets a turn to
                                 // take in the input event before the button is pressed. Both
                                 // answers are dropped: if either action missed, the status line
                                 // below never appears and that check fails.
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
                  // Looks from the other side: the pop-out's own message does not prove that the
                  // main window's list has changed.
                  expect_js("the main window lists the sent request", "main",
                            "return "
                            "[...document.querySelectorAll('.request-row[data-kind=\"outgoing\"]')]"
                            ".some((r) => r.textContent.includes('Peat'));",
                            15, [next] {
                                const std::string answer = stand_in(
                                    "/_control/act", tw::Json{{"as", "u-peat"},
                                                              {"op", "friendRequests"},
                                                              {"args", tw::Json::array()}});
                                // A plain text search, so it relies on the service writing its
                                // JSON without spaces after the colon. The detail is cut to 160
                                // characters to keep the line short.
                                check(answer.find("\"userId\":\"u-self\"") != std::string::npos,
                                      "the stand-in has it waiting at Peat", answer.substr(0, 160));
                                screenshot("add-friend-sent");
                                next();
                            });
              })
        .then("revealing raises the pop-out",
              [](Done next) {
                  // The pop-out had the focus until now, so the main window is made active first;
                  // otherwise the check that the pop-out gains the focus would pass without
                  // anything being raised. Real X clicks are used because a script's click gives
                  // the window manager no user action to go by.
                  x_click_on("main", "[aria-label=\"Search friends\"]", [next] {
                      wait_until([] { return is_active("main"); }, 20,
                                 [next](bool main_active) {
                                     check(main_active, "a click makes the main window active");
                                     // The pop-out is still open, so this click has to bring the
                                     // existing window forward.
                                     x_click_on("main", "[aria-label=\"Add a Friend\"]", [next] {
                                         wait_until([] { return is_active("add-friend"); }, 20,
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
                      // The click's own answer is not looked at, since the page may go away with
                      // its window; the window being gone is the proof.
                      wait_until([] { return !shell().exists("add-friend"); }, 10,
                                 [next](bool ok) {
                                     check(ok, "its close button closes the window");
                                     // Compares with the empty string, so a missing overlay
                                     // element, which gives undefined, does not pass as "no
                                     // pop-outs".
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
                      // The menu item is clicked once, without a wait, so the menu has to be in
                      // the page by the time this second call runs.
                      js("main", click_text(".menu-item", "Undock Friends List"),
                         [next](const std::string&) {
                             wait_until(
                                 [] { return shell().exists("friends-list"); }, 10,
                                 [next](bool ok) {
                                     check(ok, "undocking opens \"friends-list\"");
                                     GtkWindow* w = window_of("friends-list");
                                     int width = 0, height = 0;
                                     if (w != nullptr)
                                         gtk_window_get_size(w, &width, &height);
                                     // The null test comes first, so a window that never opened
                                     // gives a failed check with "0 x 0" and the flow goes on.
                                     check(w != nullptr && !gtk_window_get_decorated(w) &&
                                               width == 320 && height == 720,
                                           "a frameless 320 x 720 window",
                                           std::to_string(width) + " x " + std::to_string(height));
                                     expect_js("the pop-out lists the friends", "friends-list",
                                               present(".friend-row"), 15, [next] {
                                                   // The child selector matches only a panel directly
                                                   // under .app. Checked after the pop-out shows its
                                                   // friends, so the list is seen to have moved and not
                                                   // just to have vanished.
                                                   expect_js(
                                                       "the main window shows no docked column",
                                                       "main", absent(".app > .friends-panel"), 5,
                                                       [next] {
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
                  // For this window, closing means docking: the list has to return to the main
                  // window as well as the window go away.
                  js("friends-list", click("[aria-label=\"Close\"]"), [next](const std::string&) {
                      wait_until(
                          [] { return !shell().exists("friends-list"); }, 10,
                          [next](bool ok) {
                              check(ok, "the pop-out's close docks the list and closes the window");
                              expect_js("the column is back in the main window", "main",
                                        present(".app > .friends-panel"), 10, next);
                          });
                  });
              })
        .then("a forged state from \"chat\"",
              [](Done next) {
                  // Only prepares the next step and checks nothing. The main page opens a window
                  // labelled "chat", unfocused, whose page will send the forged messages; the
                  // await holds the answer back until the shell has replied.
                  js("main",
                     "await window.__TW_SHELL__.op('window.create', { label: 'chat', url: "
                     "'index.html?chat', width: 400, height: 300, decorations: false, focus: false "
                     "}); return true;",
                     [next](const std::string&) {
                         // The step before docked the list, so it is undocked again to give the
                         // forgery a target.
                         js("main", click("[aria-label=\"Friend settings\"]"),
                            [next](const std::string&) {
                                js("main", click_text(".menu-item", "Undock Friends List"),
                                   [next](const std::string&) {
                                       // Real friends must be listed before the forgery is sent,
                                       // because the later check asks that a friend row is still
                                       // there.
                                       wait_js("friends-list", present(".friend-row"), 15,
                                               [next](bool, const std::string&) {
                                                   // The chat page must have finished loading and have
                                                   // its shell object, or the emits in the next step
                                                   // would throw.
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
                  // Three messages under borrowed sender names: a state with one invented friend
                  // and a bye, both to the pop-out, and a closed to the main window. If believed,
                  // they would replace the friends, close the pop-out and dock the list; the three
                  // checks below look for exactly these effects.
                  const std::string forge =
                      "const snap = { me: null, games: [], friends: [{ userId: 'u-forged', "
                      "playerTag: 'Forged#0001', avatarUrl: null, status: 'online', playing: null, "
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
                      // A refused emit would answer "rejected: ..." and the checks below would
                      // then pass without having tested anything, so the sending itself is
                      // checked.
                      check(sent == "true", "the chat window's page could emit its forgery", sent);
                      // These checks expect that nothing changes and would pass at once, so the
                      // messages first get 1.5 s to arrive and take effect.
                      later(1500, [next] {
                          check(shell().exists("friends-list"), "a forged bye closes nothing");
                          // Asks for a friend row as well as for the absence of the forged name,
                          // so a page that went blank does not pass.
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
                  // The page catches the error and returns its text, so the refusal arrives
                  // without the "rejected: " prefix. Had the call gone through, the answer would
                  // be done and the check would fail.
                  js("friends-list",
                     "try { await window.__TW_SHELL__.op('window.destroy', { label: 'main' }); "
                     "return 'done'; } catch (e) { return String(e); }",
                     [next](const std::string& answer) {
                         check(answer.find("is not allowed for the window `friends-list`") !=
                                   std::string::npos,
                               "a pop-out may not destroy \"main\"", answer);
                         // A second refusal, from the other window: a page tries to emit an event
                         // that the launcher keeps for itself.
                         js("chat",
                            "try { await window.__TW_SHELL__.emit('deep-link', "
                            "'tarnwick://friends/requests'); return 'sent'; } catch (e) { return "
                            "String(e); }",
                            [next](const std::string& emitted) {
                                // Compared whole, so the thrown value must turn into this bare
                                // sentence; an Error object would put "Error: " in front of it.
                                check(emitted == "This event name belongs to the launcher.",
                                      "a page may not emit the launcher's own events", emitted);
                                // Half a second for a destroy to show its effect, since the main
                                // window would still exist right after the call.
                                later(500, [next] {
                                    check(shell().exists("main"), "\"main\" is still there");
                                    next();
                                });
                            });
                     });
              })
        .then("sign-out closes every pop-out", [](Done next) {
            // The script answers true even when the button is missing; the checks on the pop-outs
            // that follow would show it. "add-friend" was closed earlier, so this opens a new one.
            js("main",
               "document.querySelector('[aria-label=\"Add a Friend\"]')?.click(); return true;",
               [next](const std::string&) {
                   wait_until(
                       [] {
                           // "friends-list" is still open from the forgery steps, so only
                           // "add-friend" is new here. A timeout is not reported by itself.
                           return shell().exists("add-friend") && shell().exists("friends-list");
                       },
                       10,
                       [next](bool) {
                           // Here the menu is opened in the pop-out, not in the main window, to
                           // see whether a pop-out can have another one opened.
                           js("friends-list", click("[aria-label=\"Friend settings\"]"),
                              [next](const std::string&) {
                                  js("friends-list",
                                     click_text(".menu-item", "View Sent Friend Requests"),
                                     [next](const std::string&) {
                                         wait_until(
                                             [] { return shell().exists("sent-requests"); }, 10,
                                             [next](bool ok) {
                                                 check(ok,
                                                       "a pop-out's menu opens another pop-out "
                                                       "through the main window");
                                                 // Any one row is enough. The request sent to Peat
                                                 // was not withdrawn by the steps before, so there is
                                                 // something to list.
                                                 expect_js(
                                                     "it lists the waiting requests",
                                                     "sent-requests", present(".sr-row"), 10,
                                                     [next] {
                                                         // Lets the windows finish drawing before the shot,
                                                         // which takes the whole screen.
                                                         later(1000, [next] {
                                                             screenshot("three-pop-outs");
                                                             // The answer is dropped: if Log Out was never
                                                             // clicked, the pop-outs stay open and the check
                                                             // below fails.
                                                             sign_out([next](const std::string&) {
                                                                 wait_until(
                                                                     [] {
                                                                         // All three must be gone in the same poll. The
                                                                         // "chat" window is not among them, so this says
                                                                         // nothing about it.
                                                                         return !shell().exists(
                                                                                    "add-friend") &&
                                                                                !shell().exists(
                                                                                    "sent-"
                                                                                    "requests") &&
                                                                                !shell().exists(
                                                                                    "friends-list");
                                                                     },
                                                                     10,
                                                                     [next](bool closed) {
                                                                         check(closed,
                                                                               "after sign-out no "
                                                                               "pop-out window is "
                                                                               "left");
                                                                         screenshot("signed-out");
                                                                         // The last step's next leads Flow::run past the end
                                                                         // of its list, which prints the count and ends the
                                                                         // process.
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
        });
}

}  // namespace

// Nothing is returned here because run_launcher ends the process itself, with the exit code taken
// from the failed checks. The 150 s limit covers all the steps together, and the single waits add
// up to more, so several slow steps can end the run before each has used its own time.
int main(int argc, char** argv) {
    smoke::run_launcher(argc, argv, "social-smoke", build_flow);
}
