/*
 * Steps are JavaScript bodies built as strings, run by the PageDriver in a named window and polled
 * until they hold, while run_day walks the table of bursts in order. Later bursts rely on what
 * earlier ones left: sign_in sets up the event recorder that verify and game_start read, and the
 * game must be installed before it can be checked, moved, played and removed. A step returns false
 * when a needed condition fails, so the && chains stop there and run_day ends the day with that
 * burst's name. GTK objects are reached inside on_main and wait_main, since the day runs on a
 * thread other than GTK's.
 */
#include "soak_day.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"

namespace soak {
namespace {

namespace fs = std::filesystem;
using e2e::click_shown;
using e2e::PageDriver;
using e2e::quoted;
using e2e::shown;
using smoke::click;
using smoke::click_text;
using smoke::present;

// The element for the game on its page; its data-phase attribute is the state that phase_is
// compares.
const std::string kAction = ".action-area[data-game=\"brackenmoor\"]";
// These pointers also go to the signal handler as its user data, which works after watch_views has
// returned because string literals live as long as the program.
const char* const kWindows[] = {"main", "chat", "add-friend", "friends-list"};

// A web process's end, printed at once: the soak's watch reads it beside the processes it sees.
void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                          gpointer label) {
    // A reason that is neither a crash nor the memory limit falls to the last text; in WebKitGTK
    // that is a termination asked for through its API.
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory"
                                                                           : "ended by the host";
    std::printf("soak-day: the web process of \"%s\" %s\n", static_cast<const char*>(label), why);
    std::fflush(stdout);
}

// Every open window's view reports its web process's end, once connected.
void watch_views(PageDriver& d) {
    d.on_main([] {
        for (const char* label : kWindows) {
            WebKitWebView* view = smoke::shell().web_view(label);
            // A closed window has no view and is passed over. The mark sits on the view itself, so
            // repeated calls connect a view once and one end prints one line, while a new view
            // under the same label is connected afresh.
            if (view == nullptr || g_object_get_data(G_OBJECT(view), "soak-watched") != nullptr) {
                continue;
            }
            g_object_set_data(G_OBJECT(view), "soak-watched", GINT_TO_POINTER(1));
            g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended),
                             const_cast<char*>(label));
        }
    });
}

// Yields true on a match and otherwise the phase found, so a wait that fails can say where the
// page stood: asked for "paused" during a download it gives 'phase downloading', and without the
// element 'phase undefined'.
std::string phase_is(const std::string& phase) {
    return "const a = document.querySelector(" + quoted(kAction) +
           "); return a?.dataset.phase === " + quoted(phase) + " || ('phase ' + a?.dataset.phase);";
}

// Clicks the first visible, enabled button whose text is `text`.
std::string press(const std::string& text) {
    // An element that is not laid out has no client rects, which is how hidden buttons are left
    // out. The body clicks and reports in one go, so a caller that polls it goes on until the
    // button is there and enabled.
    return "const b = [...document.querySelectorAll('button')].find((e) => "
           "e.getClientRects().length > 0 && !e.disabled && e.textContent.trim() === " +
           quoted(text) + "); b?.click(); return !!b;";
}

// What the page saw of the host's events, for the checks of an install's stages and a game's end.
const std::string kRecordEvents =
    "if (!window.__soak) { window.__soak = { events: [] };"
    " for (const name of ['install-progress', 'game-exited']) await window.__TW_SHELL__.listen("
    "name, (e) => window.__soak.events.push({ name, payload: e.payload })); }"
    " window.__soak.events.length = 0; return true;";

// The condition is a JavaScript expression over `e`, with the name and payload that kRecordEvents
// stores. The recorder must be in the page by then, as without window.__soak the body throws.
std::string event_seen(const std::string& condition) {
    return "return window.__soak.events.some((e) => " + condition + ");";
}

// The tab frame, the name and a friend's row must hold together, so a window whose frame is drawn
// before its data does not count yet.
bool signed_in(PageDriver& d) {
    return d.expect_js("signed in: the player and the friends", "main",
                       "return !!document.querySelector('.app[data-tab]') && "
                       "document.body.innerText.includes('Wren') && "
                       "!!document.querySelector('.friend-row');",
                       60);
}

bool sign_in(PageDriver& d) {
    d.step("sign in");
    // A start with a stored sign-in goes straight to the signed-in window.
    d.wait_js("main",
              "return !!document.querySelector('.app[data-tab]') || [...document.querySelectorAll("
              "'button')].some((b) => b.textContent.trim() === 'Log in with Tarnwick');",
              60);
    // The wait above ends on either page, so this tells a stored sign-in from the sign-in card.
    // Without the wait, a page still loading would look like one that needs the click.
    if (d.js("main", present(".app[data-tab]")) != "true") {
        d.js("main", click_text("button", "Log in with Tarnwick"));
    }
    // The result is kept rather than returned at once, so the recorder and the view watch are set
    // up in either case.
    const bool ok = signed_in(d);
    // On a second sign-in in the same page the listeners stay as they are and the list is emptied,
    // so events are not recorded twice; a page loaded anew gets a new recorder.
    d.js("main", kRecordEvents);
    watch_views(d);
    return ok;
}

// The Games button is clicked once and its result ignored; the cover is polled because it may
// appear later, and the action area on the game's page decides the outcome.
bool open_game_page(PageDriver& d) {
    d.js("main",
         "const b = [...document.querySelectorAll('button')].find((e) => "
         "e.textContent.trim().toLowerCase() === 'games'); b?.click(); return !!b;");
    d.wait_js("main", click("button.cover-art[aria-label=\"Brackenmoor\"]"), 20);
    return d.expect_js("the game page shows", "main", present(kAction), 20);
}

bool menu_item(PageDriver& d, const std::string& item) {
    return e2e::options_item(d, kAction, item, 20);
}

bool install_pause_resume(PageDriver& d) {
    d.step("install");
    // Slow enough to pause it midway.
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", 1'500'000}});
    if (!open_game_page(d)) {
        return false;
    }
    d.wait_js("main", click_text(kAction + " .play-button", "Install"), 20);
    // The button counts once it is enabled, so the poll goes on while the dialog still holds it
    // disabled.
    d.wait_js("main",
              "const b = [...document.querySelectorAll('.modal-install button')].find((e) => "
              "e.textContent.trim() === 'Start Install' && !e.disabled); b?.click(); return !!b;",
              20);
    if (!d.expect_js("the install downloads", "main", phase_is("downloading"), 60)) {
        return false;
    }
    d.step("pause");
    d.js("main", click(kAction + " .ip-toggle[aria-label=\"Pause\"]"));
    if (!d.expect_js("paused", "main", phase_is("paused"), 30)) {
        return false;
    }
    // The pause is held for two seconds, and the file rate is changed before Resume is clicked, so
    // the new setting is in place when the download goes on.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", nullptr}});
    d.step("resume");
    d.js("main", click(kAction + " .ip-toggle[aria-label=\"Resume\"]"));
    // Phase and button text must both agree. Until they do, the body yields the area's text
    // instead of a bare false, which shows what the page said.
    return d.expect_js("resumed, the install ends with Play", "main",
                       "const a = document.querySelector(" + quoted(kAction) +
                           "); return a?.dataset.phase === 'installed' && "
                           "a.querySelector('.play-button')?.textContent === 'Play' || "
                           "a?.innerText;",
                       180);
}

bool verify(PageDriver& d) {
    d.step("verify");
    if (!menu_item(d, "Scan and Repair")) {
        return false;
    }
    // The dialog asks first unless the player said not to ask again.
    if (d.wait_js("main", shown(".modal"), 5)) {
        // No dialog within the five seconds is not a failure: the scan is then taken as started
        // without asking.
        d.js("main", click_text(".modal button", "Scan and Repair"));
    }
    // The game was installed before the scan, so the phase alone would hold at once; a recorded
    // 'verifying' stage is required beside it.
    return d.expect_js("the check runs and ends installed", "main",
                       "return window.__soak.events.some((e) => e.name === 'install-progress' && "
                       "e.payload.stage === 'verifying') && document.querySelector(" +
                           quoted(kAction) + ")?.dataset.phase === 'installed';",
                       120);
}

// The folder dialog's answer as the player's pick of `folder` (GTK's own chooser, shown by the
// launcher's native dialog where no desktop portal stands in). The chooser changes its folder
// once the folder is read, so the answer waits until it shows the one asked for.
bool answer_folder_dialog(const fs::path& folder) {
    // Made to be polled by move_to. An early call asks the chooser for the folder and returns
    // false; a later one finds it shown, accepts the dialog and returns true. With no visible
    // chooser it returns false, and the poll goes on.
    bool answered = false;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l != nullptr; l = l->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            continue;
        }
        auto* chooser = GTK_FILE_CHOOSER(l->data);
        gchar* now = gtk_file_chooser_get_current_folder(chooser);
        // GTK may give null here, for instance before a folder is set, and otherwise a string the
        // caller must free, so the comparison is done before g_free.
        const bool there = now != nullptr && fs::path(now) == folder;
        g_free(now);
        if (there) {
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_ACCEPT);
            answered = true;
        } else if (g_object_get_data(G_OBJECT(l->data), "soak-asked") == nullptr) {
            // The mark makes the request happen once per dialog; asking again at each poll could
            // restart the folder's loading before it is done.
            g_object_set_data(G_OBJECT(l->data), "soak-asked", GINT_TO_POINTER(1));
            gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        }
        // The first visible chooser is the one handled, answered or not.
        break;
    }
    // Frees the list's nodes alone; the windows in it belong to GTK.
    g_list_free(list);
    return answered;
}

// Takes the parent folders, not the game's own: a target of /mnt/b means the files end in
// /mnt/b/Brackenmoor. The page's dialogs are gone through first, then the disk is watched, then
// the page is asked again.
bool move_to(PageDriver& d, const fs::path& from_parent, const fs::path& to_parent) {
    d.step("move to " + to_parent.string());
    const fs::path from = from_parent / "Brackenmoor";
    const fs::path to = to_parent / "Brackenmoor";
    if (!menu_item(d, "Game Settings") ||
        !d.expect_js("the game's settings offer another folder", "main",
                     press("Use a Different Folder"), 20) ||
        !d.expect_js("the move dialog offers a folder's choice", "main", press("Choose folder"),
                     20)) {
        return false;
    }
    // The answer is given inside the polled condition, so the wait ends at the moment the dialog
    // has been accepted.
    if (!d.wait_main([&] { return answer_folder_dialog(to_parent); }, 20)) {
        d.check(false, "the folder dialog opens");
        return false;
    }
    // The full target path must show before the move is started, so a wrong pick stops here with
    // the files untouched.
    if (!d.expect_js("the move dialog names the target", "main",
                     e2e::shows(".relocate-dialog", to.string()), 20) ||
        !d.expect_js("the move starts", "main", press("Move the game"), 30)) {
        return false;
    }
    const bool moved = d.wait_main(
        [&] {
            // The overloads with an error code keep the poll from throwing while the folders
            // change under it. Both halves are needed, since during a copy the old and the new
            // folder can exist together.
            std::error_code ec;
            return !fs::exists(from, ec) && fs::is_directory(to, ec);
        },
        180);
    d.check(moved, "the game's files are moved", from.string() + " to " + to.string());
    return moved && open_game_page(d) &&
           d.expect_js("moved, the game is installed", "main", phase_is("installed"), 60);
}

// Without a second disk the step counts as passed, so the day goes on. The way back matters too:
// uninstall looks for leftovers under plan.games.
bool move_and_back(PageDriver& d, const DayPlan& plan) {
    if (plan.other_disk.empty()) {
        d.step("move skipped: no other file system");
        return true;
    }
    return move_to(d, plan.games, plan.other_disk) && move_to(d, plan.other_disk, plan.games);
}

bool game_start(PageDriver& d) {
    d.step("game start");
    if (!open_game_page(d)) {
        return false;
    }
    d.js("main", click_text(kAction + " .play-button", "Play"));
    // The exit code is part of the match, so a game that ends with another code lets the 60
    // seconds run out and fails the check.
    return d.expect_js("the game's end reaches the page", "main",
                       event_seen("e.name === 'game-exited' && e.payload.game === 'brackenmoor' && "
                                  "e.payload.code === 0"),
                       60) &&
           d.expect_js("after the game, Play again", "main",
                       "return document.querySelector(" + quoted(kAction) +
                           " + ' .play-button')?.textContent === 'Play';",
                       30);
}

// Opens a window by a click in `from`, waits for its page, and closes it by its own Close.
bool window_round_trip(PageDriver& d, const std::string& label, const std::string& from,
                       const std::string& open_body, const std::string& ready) {
    d.step(label + " window");
    d.js(from, open_body);
    if (!d.wait_main([&] { return smoke::shell().exists(label); }, 30)) {
        d.check(false, "\"" + label + "\" opens");
        return false;
    }
    // The new window's view did not exist at the earlier calls, so the watch is set again; views
    // already marked are skipped.
    watch_views(d);
    if (!d.expect_js("\"" + label + "\" shows its page", label, ready, 30)) {
        return false;
    }
    d.js(label, click_shown("[aria-label=\"Close\"]"));
    // Asked of the shell rather than the page, because the page goes away with its window.
    const bool closed = d.wait_main([&] { return !smoke::shell().exists(label); }, 30);
    d.check(closed, "\"" + label + "\" closes");
    return closed;
}

bool chat_and_pop_outs(PageDriver& d) {
    // A friend's message, so the chat window has a conversation to show.
    const std::string unique =
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    // The clock's count goes into the message id so that a repeated run does not send the same id
    // again.
    smoke::stand_in("/_control/act",
                    {{"as", "u-marrow"},
                     {"op", "sendFrame"},
                     {"args", tw::Json::array({{{"type", "send"},
                                                {"channel", "dm"},
                                                {"dmPeerId", "u-self"},
                                                {"text", "are you up for a match?"},
                                                {"clientMessageId", "soak-" + unique}}})}});
    // The windows are opened one after another, each closed before the next. Undocking goes
    // through a menu, hence the 300 ms between opening it and looking for its item; closing that
    // window must bring the panel back into the main one.
    return window_round_trip(d, "chat", "main", click(".fp-chats"), present(".chat-entry")) &&
           window_round_trip(d, "add-friend", "main", click("[aria-label=\"Add a Friend\"]"),
                             present("[aria-label=\"Close\"]")) &&
           window_round_trip(d, "friends-list", "main",
                             "document.querySelector('[aria-label=\"Friend settings\"]')?.click();"
                             " await new Promise((r) => setTimeout(r, 300)); " +
                                 click_text(".menu-item", "Undock Friends List"),
                             present(".friend-row")) &&
           d.expect_js("the friends list is docked again", "main", present(".app > .friends-panel"),
                       20);
}

// The menu is opened by a single click and the item polled for up to 20 seconds; false means the
// item never became clickable.
bool product_menu(PageDriver& d, const std::string& item) {
    d.js("main", click("[aria-label=\"Tarnwick menu\"]"));
    return d.wait_js("main", click_text("[role=\"menuitem\"]", item), 20);
}

bool sign_out_and_in(PageDriver& d) {
    d.step("sign out");
    if (!product_menu(d, "Log Out") ||
        !d.expect_js("signed out: the sign-in card", "main",
                     "return [...document.querySelectorAll('button')].some((b) => "
                     "b.textContent.trim() === 'Log in with Tarnwick');",
                     60)) {
        return false;
    }
    // Going through sign_in again also empties the recorded events and watches any view not yet
    // marked.
    return sign_in(d);
}

bool uninstall(PageDriver& d, const DayPlan& plan) {
    d.step("uninstall");
    if (!open_game_page(d) || !menu_item(d, "Uninstall") ||
        !d.expect_js("the uninstall dialog asks", "main", shown(".modal-uninstall"), 15)) {
        return false;
    }
    d.js("main", click_text(".modal-uninstall button", "Uninstall"));
    const bool ok = d.expect_js("uninstalled, the game offers Install", "main",
                                "const a = document.querySelector(" + quoted(kAction) +
                                    "); return a?.dataset.phase === 'not_installed' && "
                                    "a.querySelector('.play-button')?.textContent === 'Install' "
                                    "|| a?.innerText;",
                                60);
    std::error_code ec;
    // Looks at the disk, as the page's phase says nothing of leftover files. The outcome goes to
    // the check alone; the returned value is the page's.
    d.check(!fs::exists(plan.games / "Brackenmoor", ec), "no file of the game is left");
    return ok;
}

// The name serves both the log and DayEnd::failed_step; a false from run ends the day.
struct Burst {
    const char* name;
    std::function<bool(PageDriver&, const DayPlan&)> run;
};

// Built on the first call and kept, so references into it stay valid. The order is part of the
// script: installing comes first and uninstalling last.
const std::vector<Burst>& bursts() {
    static const std::vector<Burst> day = {
        {"sign-in and install",
         [](PageDriver& d, const DayPlan&) { return sign_in(d) && install_pause_resume(d); }},
        {"verify and move",
         [](PageDriver& d, const DayPlan& plan) { return verify(d) && move_and_back(d, plan); }},
        {"game start, chat and pop-outs",
         [](PageDriver& d, const DayPlan&) { return game_start(d) && chat_and_pop_outs(d); }},
        {"sign-out, sign-in and uninstall",
         [](PageDriver& d, const DayPlan& plan) {
             return sign_out_and_in(d) && uninstall(d, plan);
         }},
    };
    return day;
}

// A gap is cut at the deadline: 10 seconds asked with 4 left waits about 4, and none once the
// deadline has passed. The step line prints the length asked for, not the cut one.
void idle(PageDriver& d, int seconds, std::chrono::system_clock::time_point deadline) {
    const auto until =
        std::min(deadline, std::chrono::system_clock::now() + std::chrono::seconds(seconds));
    d.step("idle " + std::to_string(seconds) + " s");
    while (std::chrono::system_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace

DayEnd run_day(PageDriver& d, const DayPlan& plan) {
    DayEnd end;
    end.bursts = static_cast<int>(bursts().size());
    // The main window is watched before sign-in, so an end of its web process during the first
    // burst is reported too.
    watch_views(d);
    for (std::size_t i = 0; i < bursts().size(); ++i) {
        // The deadline is tested between bursts, so one that has begun runs to its end even past
        // it.
        if (std::chrono::system_clock::now() >= plan.deadline) {
            d.step("the soak's time is up");
            break;
        }
        const Burst& burst = bursts()[i];
        d.step(std::string("burst: ") + burst.name);
        // Counted before it runs, so a failed burst is included: if the second fails, bursts_run
        // is 2 of 4 and failed_step holds its name.
        ++end.bursts_run;
        if (!burst.run(d, plan)) {
            end.failed_step = burst.name;
            // What the player would have seen, for the log.
            const std::string text = d.js("main",
                                          "return document.body.innerText.replace(/\\s+/g, ' ')"
                                          ".slice(0, 600);");
            std::printf("soak-day: the main window shows: %s\n", text.c_str());
            d.screenshot("failed");
            break;
        }
        // Bursts beyond the list get 10 seconds: with gaps of 5 and 20, the third and fourth are
        // each followed by 10. The last burst has its gap as well.
        idle(d, i < plan.gaps_s.size() ? plan.gaps_s[i] : 10, plan.deadline);
    }
    return end;
}

// True means that Exit was clicked, not that the launcher has ended; the caller has to wait for
// that.
bool exit_from_menu(PageDriver& d) {
    d.step("exit");
    return product_menu(d, "Exit");
}

}  // namespace soak
