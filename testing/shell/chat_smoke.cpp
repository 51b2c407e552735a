// The launcher's chat window under Xvfb with a window manager, signed in against the stand-in
// services: the embedded page in the real "main" and "chat" windows, under the real policy,
// talking over the host's window events. Prints PASS or FAIL per check, saves screenshots and
// exits with 0 when every check passed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"
#include "webui/settings.hpp"

namespace {

using namespace smoke;

// The same peer appears in two other spellings: the page lists him as 'Quillon', and the forged
// message addresses his conversation as 'dm:u-quillon'. Both are written out in the scripts below,
// so a change of this id has to be carried there by hand.
constexpr const char* PEER = "u-quillon";
constexpr const char* CHAT_TITLE = "Chats - Tarnwick";
const std::string TYPED = "hello from the chat window";
const std::string REPLY = "a reply from the stand-in";
const std::string FORGED = "forged from a pop-out";
constexpr const char* OUTSIDE_LINK = "https://elsewhere.example/free-skins";
const std::string STILL = "still listening after the forgery";

// Where the chat window is put before it is closed; reopening must bring it back there.
constexpr int SAVED_X = 240, SAVED_Y = 160, SAVED_W = 700, SAVED_H = 500;

// The direct conversation between the signed-in player and the peer, as the stand-in holds it.
tw::Json peer_history() {
    // The history is asked for as the peer, so finding a message here proves that it left the
    // launcher and arrived on the other side, which the chat window's own page could not show.
    const std::string answer = stand_in(
        "/_control/act",
        tw::Json{{"as", PEER},
                 {"op", "history"},
                 {"args", tw::Json::array({tw::Json{{"channel", "dm"}, {"dmPeerId", "u-self"}}})}});
    // Parsing with exceptions off turns a malformed answer into a discarded value, which is not an
    // object and so ends as the empty array below. A poll that meets one bad answer simply looks
    // again.
    const tw::Json parsed = tw::Json::parse(answer, nullptr, false);
    return parsed.is_object() && parsed.contains("value") && parsed["value"].is_array()
               ? parsed["value"]
               : tw::Json::array();
}

bool history_has(const std::function<bool(const tw::Json&)>& match) {
    for (const tw::Json& m : peer_history()) {
        // The type test comes first because the matchers call value() and find() for named keys,
        // and value() throws on anything but an object.
        if (m.is_object() && match(m))
            return true;
    }
    return false;
}

bool history_has_text(const std::string& text) {
    // A message without a "text" key compares as the empty string and so does not match any of the
    // texts looked for here.
    return history_has([&](const tw::Json& m) { return m.value("text", std::string()) == text; });
}

bool history_has_attachment(const std::string& kind, const std::string& url_prefix) {
    return history_has([&](const tw::Json& m) {
        const auto a = m.find("attachment");
        // The address has to begin with the given prefix, which ties the attachment to the service
        // expected to hold it. The rest of the address is not known beforehand and is left open.
        return a != m.end() && a->is_object() && a->value("kind", std::string()) == kind &&
               a->value("url", std::string()).starts_with(url_prefix);
    });
}

void say_as_peer(const std::string& text, const std::string& client_id) {
    stand_in("/_control/act",
             tw::Json{{"as", PEER},
                      {"op", "sendFrame"},
                      {"args", tw::Json::array({tw::Json{{"type", "send"},
                                                         {"channel", "dm"},
                                                         {"dmPeerId", "u-self"},
                                                         {"text", text},
                                                         {"clientMessageId", client_id}}})}});
}

std::string message_shown(const std::string& text) {
    // Builds a script and runs nothing itself. The text goes through a JSON dump so that it
    // becomes a quoted, escaped JavaScript literal, and it must equal the whole of a message's
    // text; a message that merely contains it does not count.
    return "return [...document.querySelectorAll('.chat-msg .chat-text')].some((t) => "
           "t.textContent === " +
           tw::Json(text).dump() + ");";
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometry_of(const std::string& label) {
    // Without such a window the zeros stay, so a failed check prints "0 x 0 at 0,0" instead of
    // crashing. After a move or resize the figures may still be the old ones until the window
    // manager has acted, which is why callers poll this.
    Geometry g;
    if (GtkWindow* w = window_of(label)) {
        gtk_window_get_position(w, &g.x, &g.y);
        gtk_window_get_size(w, &g.width, &g.height);
    }
    return g;
}

std::string text_of(const Geometry& g) {
    return std::to_string(g.width) + " x " + std::to_string(g.height) + " at " +
           std::to_string(g.x) + "," + std::to_string(g.y);
}

// Both halves of a picture's trip: the message at the stand-in, and the picture drawn in "chat".
void expect_attachment(const std::string& what, const std::string& kind,
                       const std::string& url_prefix, const std::string& shown, Done next) {
    // The callbacks run after this function has returned, so they capture the strings by value;
    // references to the parameters would dangle. A failed first half is reported and the second is
    // still tried, so one run tells whether the sending or the drawing went wrong.
    wait_until([kind, url_prefix] { return history_has_attachment(kind, url_prefix); }, 20,
               [what, shown, next](bool ok) {
                   check(ok, what + " reaches the stand-in as an attachment");
                   // The last match is taken because earlier pictures may stand above it in the
                   // conversation. "complete" alone is not enough: it is also true of an image
                   // that failed to load, and only a natural width above 0 shows that there were
                   // pixels to decode.
                   expect_js(what + " is drawn in the chat window", "chat",
                             "const img = [...document.querySelectorAll(" + tw::Json(shown).dump() +
                                 ")].at(-1); return !!img && img.complete && img.naturalWidth > 0;",
                             20, next);
               });
}

// Whether the chat window's view was hidden while its page loaded: drawn before its page can
// paint, it would hold up the main thread that serves that page's own files.
struct ViewAtCommit {
    // Set by the first commit and not cleared afterwards, so reopening the chat window later in
    // the flow cannot overwrite what was noted about the first one. It also tells "not hidden"
    // apart from "no commit yet", as both leave the other field false.
    bool seen = false;
    bool hidden = false;
} chat_view_at_commit;

// An emission hook is called for the signal on any web view in the process, so the view has to be
// picked out here. The first value is the emitting view and the second the load event. Returning
// TRUE keeps the hook installed; FALSE would remove it after its first call, likely for another
// view or an earlier event.
gboolean note_chat_commit(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* view = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (view == GTK_WIDGET(shell().web_view("chat")) && !chat_view_at_commit.seen &&
        g_value_get_enum(&values[1]) == WEBKIT_LOAD_COMMITTED) {
        // Visibility is read at this very moment because it changes soon after: by the time a
        // later step could ask, the view has been shown and the answer would be lost.
        chat_view_at_commit = {true, !gtk_widget_get_visible(view)};
    }
    return TRUE;
}

// When the first chat window and its view were shown (monotonic microseconds). A page that has
// not loaded within three seconds of its window is shown all the same, which a loaded machine
// can bring before the commit; shown that late, the view was not shown with its window.
struct ShownAt {
    // Zero stands for "not shown yet" in both fields, and the hook writes a field only while it is
    // zero, so the first showing is the one that is kept.
    gint64 window = 0;
    gint64 view = 0;
} chat_shown_at;

gboolean note_chat_show(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    WebKitWebView* view = shell().web_view("chat");
    // This hook runs for any widget shown in the launcher, including those shown before a chat
    // view exists. Leaving early keeps a null view out of gtk_widget_get_toplevel() below.
    if (view == nullptr) {
        return TRUE;
    }
    if (widget == GTK_WIDGET(view) && chat_shown_at.view == 0) {
        chat_shown_at.view = g_get_monotonic_time();
    } else if (widget == gtk_widget_get_toplevel(GTK_WIDGET(view)) && chat_shown_at.window == 0) {
        // The window is found as the toplevel that holds the view, so no label or title is needed
        // while it is still being set up.
        chat_shown_at.window = g_get_monotonic_time();
    }
    return TRUE;
}

bool shown_by_the_fallback() {
    // The limit is 2 s in microseconds, a second below the fallback's three, which leaves room for
    // timer jitter. A view shown 3,000,000 after its window counts as the fallback; one shown
    // 400,000 after it does not. If the view has not been shown, its zero makes the difference
    // negative and the answer false.
    return chat_shown_at.window != 0 && chat_shown_at.view - chat_shown_at.window >= 2'000'000;
}

void build_flow(Flow& flow) {
    // The steps lean on one another and their order matters: the window opened in the second is
    // used until the step that closes it, and the text sent after the forgery is looked for again
    // once the window is reopened. A step hands over by calling next, so each path through its
    // callbacks has to end there.
    flow.then("sign in", sign_in)
        .then("chats asked twice",
              [](Done next) {
                  // Both hooks must be in place before the button is clicked, or the first commit
                  // and the first showing could pass unnoticed. They stay installed for the rest
                  // of the run, which is harmless to the results because only first events are
                  // recorded.
                  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW),
                                             0, note_chat_commit, nullptr, nullptr);
                  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0,
                                             note_chat_show, nullptr, nullptr);
                  // Both clicks happen in one script turn, so the second request is made before
                  // the page has handled any answer to the first. That is the case in which a
                  // second window could appear.
                  js("main",
                     "const b = document.querySelector('.fp-chats'); if (!b) return 'missing';"
                     " b.click(); b.click(); return true;",
                     [next](const std::string& clicked) {
                         check(clicked == "true", "the friends column's Chats button", clicked);
                         wait_until([] { return shell().exists("chat"); }, 10,
                                    [next](bool ok) {
                                        check(ok, "\"chat\" opens");
                                        // Its page loaded, its view shown and focused: waited
                                        // for, since a loaded machine takes its time.
                                        wait_until(
                                            [] {
                                                WebKitWebView* v = shell().web_view("chat");
                                                // These are the conditions the next step examines
                                                // one by one. The outcome of the wait is dropped on
                                                // purpose: if it runs out, the checks there name the
                                                // condition that was not met.
                                                return chat_view_at_commit.seen && v != nullptr &&
                                                       gtk_widget_get_visible(GTK_WIDGET(v)) &&
                                                       is_active("chat");
                                            },
                                            30, [next](bool) { next(); });
                                    });
                     });
              })
        .then("one chat window",
              [](Done next) {
                  GtkWindow* w = window_of("chat");
                  const Geometry g = geometry_of("chat");
                  // Windows are counted by title because a lookup by the label "chat" yields a
                  // single window and could not reveal a second one.
                  check(toplevels_titled(CHAT_TITLE) == 1, "asked twice, one window",
                        std::to_string(toplevels_titled(CHAT_TITLE)));
                  check(w != nullptr && !gtk_window_get_decorated(w) && gtk_window_get_resizable(w),
                        "it has no system frame and is resizable");
                  check(is_active("chat"), "the new chat window has the focus, as asked");
                  GtkWidget* view = GTK_WIDGET(shell().web_view("chat"));
                  // A commit must have been seen at all, since an untouched record would also read
                  // as "not hidden". A view that was visible at the commit passes only if the time
                  // between the two showings points to the fallback.
                  check(chat_view_at_commit.seen &&
                            (chat_view_at_commit.hidden || shown_by_the_fallback()),
                        "its view is hidden while its page loads",
                        shown_by_the_fallback() ? "the page took over three seconds; shown by "
                                                  "the fallback, not with its window"
                                                : "");
                  // This is the focus widget inside the window, while is_active() concerns the
                  // window among other windows. Keys reach the page only when both hold.
                  check(gtk_widget_get_visible(view) && w != nullptr &&
                            gtk_window_get_focus(w) == view,
                        "then shown, with the keyboard focus");
                  // The work area leaves out panels and docks, and it is taken from the monitor
                  // that holds the main window, so the expected centre is right on a setup with
                  // several monitors too.
                  GdkRectangle area{};
                  GdkMonitor* monitor = gdk_display_get_monitor_at_window(
                      gdk_display_get_default(),
                      gtk_widget_get_window(GTK_WIDGET(window_of("main"))));
                  gdk_monitor_get_workarea(monitor, &area);
                  // On a work area of 1280 x 800 at 0,0 this gives (1280 - 880) / 2 = 200 and (800
                  // - 620) / 2 = 90. The check below then accepts x from 198 to 202 and y from 88
                  // to 92, while the size must match exactly.
                  const int cx = area.x + (area.width - 880) / 2,
                            cy = area.y + (area.height - 620) / 2;
                  check(g.width == 880 && g.height == 620 && std::abs(g.x - cx) <= 2 &&
                            std::abs(g.y - cy) <= 2,
                        "without saved bounds it is 880 x 620, centred", text_of(g));
                  expect_js("the chat window lists the conversations", "chat",
                            "return [...document.querySelectorAll('.chat-entry-name')].some((e) "
                            "=> e.textContent === 'Quillon');",
                            20, [next] {
                                screenshot("chat-opened");
                                next();
                            });
              })
        .then("a message typed in the chat window",
              [](Done next) {
                  // The answers of the scripts in this step are not examined. Whichever of them
                  // fails, be it choosing the conversation, typing or pressing Enter, the text
                  // does not arrive, and the single check at the end reports it.
                  js("chat",
                     "const e = [...document.querySelectorAll('.chat-entry')].find((e) => "
                     "e.querySelector('.chat-entry-name')?.textContent === 'Quillon');"
                     " if (!e) return 'missing'; e.click(); return true;",
                     [next](const std::string&) {
                         wait_js(
                             "chat", present(".chat-input[placeholder=\"Type a message...\"]"), 10,
                             [next](bool, const std::string&) {
                                 js("chat", type_into(".chat-input", TYPED),
                                    [next](const std::string&) {
                                        // A key event made by script has no default action in the
                                        // browser, so the sending is done by the page's own key
                                        // handler. It bubbles so that a handler on an enclosing
                                        // element hears it as well.
                                        js("chat",
                                           "document.querySelector('.chat-input').dispatchEvent("
                                           "new KeyboardEvent('keydown', { key: 'Enter', bubbles: "
                                           "true })); return true;",
                                           [next](const std::string&) {
                                               wait_until([] { return history_has_text(TYPED); },
                                                          20,
                                                          [next](bool ok) {
                                                              check(ok, "it reaches the stand-in");
                                                              next();
                                                          });
                                           });
                                    });
                             });
                     });
              })
        .then("its acknowledgement",
              [](Done next) {
                  // The ack goes to "main"; only the next snapshot tells the chat window.
                  expect_js("the next snapshot shows it sent", "chat",
                            "const m = [...document.querySelectorAll('.chat-msg')].find((e) => "
                            "e.querySelector('.chat-text')?.textContent === " +
                                tw::Json(TYPED).dump() +
                                "); return !!m && !m.dataset.id.startsWith('local-') && "
                                "!m.querySelector('.chat-state');",
                            20, next);
              })
        .then("a reply",
              [](Done next) {
                  say_as_peer(REPLY, "smoke-reply");
                  expect_js("the peer's reply appears in the chat window", "chat",
                            message_shown(REPLY), 20, [next] {
                                screenshot("chat-reply");
                                next();
                            });
              })
        .then(
            "a link outside the chat window's list",
            [](Done next) {
                // The address stands inside a sentence, so the page has to find where the link
                // begins. The dialog is later compared with the bare address, without the words
                // before it.
                say_as_peer("free skins at " + std::string(OUTSIDE_LINK), "smoke-link");
                wait_js("chat", click(".chat-link"), 20, [next](bool, const std::string&) {
                    expect_js(
                        "it asks first and offers only a copy", "chat",
                        "const d = document.querySelector('.chat-link-confirm'); return !!d && "
                        "d.querySelector('h2')?.textContent === 'This link cannot be opened "
                        "from the launcher.' && d.querySelector('.chat-link-address')?.textContent "
                        "=== " +
                            tw::Json(OUTSIDE_LINK).dump() +
                            " && !!d.querySelector('.btn-orange')?.textContent.includes('Copy "
                            "link');",
                        10, [next] {
                            // The page has the dialog; give the view a moment to draw it.
                            later(700, [next] {
                                // Taken before the click, because the dialog is expected to close
                                // once the link is copied.
                                screenshot("chat-link-outside");
                                // The clipboard wants a person's click.
                                x_click_on("chat", ".chat-link-confirm .btn-orange", [next] {
                                    wait_until(
                                        [] {
                                            // CLIPBOARD is the selection that an explicit copy
                                            // fills; on X11 the PRIMARY selection merely follows
                                            // marked text and would not prove that the button
                                            // worked.
                                            GtkClipboard* board =
                                                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
                                            // This call runs the main loop while it waits for the
                                            // owner of the clipboard, so other timers and
                                            // callbacks can run in the meantime. It answers null
                                            // when there is no text, and otherwise a new string
                                            // that has to be freed here, after the comparison.
                                            gchar* text = gtk_clipboard_wait_for_text(board);
                                            const bool same = text != nullptr &&
                                                              OUTSIDE_LINK == std::string(text);
                                            g_free(text);
                                            return same;
                                        },
                                        10,
                                        [next](bool copied) {
                                            check(copied,
                                                  "Copy link puts exactly the shown address on the "
                                                  "clipboard");
                                            expect_js("the confirmation closes", "chat",
                                                      absent(".chat-link-confirm"), 5, next);
                                        });
                                });
                            });
                        });
                });
            })
        .then("a picture from the chat window",
              [](Done next) {
                  // A small PNG drawn in the page, chosen as a person's file would be.
                  js("chat",
                     "const c = document.createElement('canvas'); c.width = 64; c.height = 48;"
                     " const g = c.getContext('2d'); g.fillStyle = '#f07e0f'; g.fillRect(0, 0, "
                     "64, 48); g.fillStyle = '#3a7bd5'; g.fillRect(16, 12, 32, 24);"
                     " const blob = await new Promise((ok) => c.toBlob(ok, 'image/png'));"
                     " const input = document.querySelector('.chat-composer input[type=\"file\"]');"
                     " if (!input) return 'missing';"
                     " const files = new DataTransfer(); files.items.add(new File([blob], "
                     "'small.png', { type: 'image/png' })); input.files = files.files;"
                     " input.dispatchEvent(new Event('change', { bubbles: true })); return true;",
                     [next](const std::string& chosen) {
                         check(chosen == "true", "the picture is chosen", chosen);
                         // The address must lie under GAMES_ORIGIN, unlike the GIF's below, which
                         // must lie under GIF_API_BASE. The canvas above is 64 x 48, so a picture
                         // that decodes properly satisfies the width test.
                         expect_attachment("a small PNG", "image",
                                           std::string(tw::settings::GAMES_ORIGIN),
                                           ".chat-media-picture img", next);
                     });
              })
        .then("a GIF from the stand-in",
              [](Done next) {
                  js("chat", click("[aria-label=\"Send a GIF\"]"), [next](const std::string&) {
                      // The tile's image must have loaded before the tile is clicked, so a picker
                      // that shows empty frames fails here and not later as a missing attachment.
                      expect_js("the picker shows the stand-in's trending GIFs", "chat",
                                "const img = document.querySelector('.gif-tile img'); return "
                                "!!img && img.complete && img.naturalWidth > 0;",
                                20, [next] {
                                    screenshot("chat-gif-picker");
                                    js("chat", click(".gif-tile"), [next](const std::string&) {
                                        expect_attachment("the picked GIF", "gif",
                                                          std::string(tw::settings::GIF_API_BASE),
                                                          ".chat-media-gif img", [next] {
                                                              screenshot("chat-gif-sent");
                                                              next();
                                                          });
                                    });
                                });
                  });
              })
        .then("a \"win\" message from a pop-out",
              [](Done next) {
                  js("main", click("[aria-label=\"Add a Friend\"]"), [next](const std::string&) {
                      // The forging script uses the page's shell object, so it may not run before
                      // that object exists and the document has finished loading.
                      wait_js("add-friend",
                              "return !!window.__TW_SHELL__ && document.readyState === "
                              "'complete';",
                              15, [next](bool ready, const std::string& answer) {
                                  check(ready, "a pop-out to forge from", answer);
                                  // Both messages claim to be from 'win' and go straight to
                                  // 'main', but they leave from the "add-friend" window. The send
                                  // comes first and the "closed" second, so that the send arrives
                                  // while the chat window still counts as open and cannot be
                                  // dropped merely for coming after a close.
                                  const std::string forge =
                                      "const emit = (m) => window.__TW_SHELL__.emit("
                                      "'tw-chat-window', m, 'main');"
                                      " await emit({ from: 'win', t: 'send', key: 'dm:u-quillon', "
                                      "text: " +
                                      tw::Json(FORGED).dump() +
                                      ", id: 'r900' });"
                                      " await emit({ from: 'win', t: 'closed' }); return true;";
                                  js("add-friend", forge, [next](const std::string& sent) {
                                      // Without this check the next step could pass for the wrong
                                      // reason: if the emit itself failed, no forged text would
                                      // reach the history either.
                                      check(sent == "true", "the pop-out could emit its forgery",
                                            sent);
                                      later(2000, next);
                                  });
                              });
                  });
              })
        .then("the main window ignores it",
              [](Done next) {
                  check(!history_has_text(FORGED), "a forged send reaches no one");
                  // Had the forged "closed" counted, no snapshot would reach the chat window now.
                  say_as_peer(STILL, "smoke-still");
                  expect_js("a forged closed leaves the chat window served", "chat",
                            message_shown(STILL), 20, [next] {
                                // The pop-out is closed only after the reply has been drawn, so it
                                // is still open while the chat window is shown to be served.
                                // Closing it also clears it away before the window moves that
                                // follow.
                                js("add-friend", click("[aria-label=\"Close\"]"),
                                   [next](const std::string&) { next(); });
                            });
              })
        .then("move and resize the chat window",
              [](Done next) {
                  GtkWindow* w = window_of("chat");
                  // Both figures lie below the minimum on purpose. The window stands at 880 x 620
                  // from its opening, so reaching 560 x 400 shows two things at once: the request
                  // took effect, and it was stopped at the limit.
                  gtk_window_resize(w, 300, 200);
                  // The window manager's answer is waited for: a loaded machine takes its time.
                  wait_until(
                      [] {
                          const Geometry g = geometry_of("chat");
                          return g.width == 560 && g.height == 400;
                      },
                      10,
                      [next](bool) {
                          // Read again after the wait, so that a failed check prints the size the
                          // window really has.
                          const Geometry g = geometry_of("chat");
                          check(g.width == 560 && g.height == 400,
                                "it is never smaller than 560 x 400", text_of(g));
                          GtkWindow* w = window_of("chat");
                          gtk_window_move(w, SAVED_X, SAVED_Y);
                          gtk_window_resize(w, SAVED_W, SAVED_H);
                          // The comparison below is made on text, so the order of the keys has to
                          // agree with what the page stores, as well as the four numbers. The
                          // second dump there turns this JSON text into a JavaScript string
                          // literal.
                          const std::string saved = tw::Json{
                              {"x", SAVED_X},
                              {"y", SAVED_Y},
                              {"w", SAVED_W},
                              {"h", SAVED_H}}.dump();
                          // When the bounds differ, the script answers with the stored ones
                          // instead of false, so the answer carries the values found. With nothing
                          // stored it answers "null". The wait covers the time between the window
                          // manager's move and the page's saving.
                          expect_js(
                              "the chat window saves its bounds", "chat",
                              "const b = JSON.parse(localStorage.getItem('tw.chat.bounds') ?? "
                              "'null'); return JSON.stringify(b) === " +
                                  tw::Json(saved).dump() + " || JSON.stringify(b);",
                              10, next);
                      });
              })
        .then("close and reopen",
              [](Done next) {
                  js("chat", click("[aria-label=\"Close\"]"), [next](const std::string&) {
                      // The old window must be gone before Chats is clicked again. Otherwise the
                      // wait for "chat" to exist would be met at once by the window that is
                      // closing, and nothing would have been reopened.
                      wait_until([] { return !shell().exists("chat"); }, 10,
                                 [next](bool ok) {
                                     check(ok, "its close button closes the chat window");
                                     js("main", click(".fp-chats"), [next](const std::string&) {
                                         wait_until(
                                             [] { return shell().exists("chat"); }, 10,
                                             [next](bool opened) {
                                                 check(opened, "Chats opens it again");
                                                 wait_until(
                                                     [] {
                                                         const Geometry g = geometry_of("chat");
                                                         // Existing is not enough, since a new window may be
                                                         // placed a moment after it is made. Only focus and
                                                         // position are waited for; the size is judged with
                                                         // the position in the next step, which also reports
                                                         // a wait that ran out.
                                                         return is_active("chat") &&
                                                                g.x == SAVED_X && g.y == SAVED_Y;
                                                     },
                                                     20, [next](bool) { next(); });
                                             });
                                     });
                                 });
                  });
              })
        .then("at its saved bounds",
              [](Done next) {
                  const Geometry g = geometry_of("chat");
                  // No tolerance here, unlike the centring check: these are whole numbers that
                  // were stored and have to come back unchanged.
                  check(
                      g.x == SAVED_X && g.y == SAVED_Y && g.width == SAVED_W && g.height == SAVED_H,
                      "reopened at the saved bounds", text_of(g));
                  // This text was sent before the window was closed and nothing new has been said
                  // since, so a page that has just started can show it only by being given the
                  // conversation again.
                  expect_js("the reopened window shows the conversation", "chat",
                            message_shown(STILL), 20, [next] {
                                screenshot("chat-reopened");
                                next();
                            });
              })
        .then("sign-out closes the chat window", [](Done next) {
            sign_out([next](const std::string&) {
                // The window is not closed by the flow this time: its disappearance has to follow
                // from signing out alone.
                wait_until([] { return !shell().exists("chat"); }, 10,
                           [next](bool closed) {
                               check(closed, "after sign-out no chat window is left");
                               screenshot("chat-signed-out");
                               next();
                           });
            });
        });
}

}  // namespace

int main(int argc, char** argv) {
    smoke::run_launcher(argc, argv, "chat-smoke", build_flow);
}
