/*
 * Runs one scenario per process, chosen by TW_SELFTEST_MODE: lifecycle_mode turns the name into a
 * hook, while replace_mode_commands and mode_uploader change the command table and the uploader
 * for the modes that need it. Several scenarios come in pairs, where the first process ends
 * abruptly (a quit or a fault) and the second judges what was left behind on disk, so nothing but
 * the environment and the data folder links the two. Modes that need the page go through
 * when_main_loaded, which runs one script and hands on its answer; modes that wait for background
 * threads poll from a main loop timer until a deadline. Verdicts go out through report, end_with
 * and end_run, and much of the code relies on the last two not returning.
 */
#include "lifecycle_modes.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "app/periphery_services.hpp"
#include "command/command_table.hpp"
#include "common/clock.hpp"
#include "games/games_state.hpp"
#include "games/install/install_commands.hpp"
#include "games/install/move_note.hpp"
#include "late_answer_mode.hpp"
#include "mode_verdict.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "reports/report_queue.hpp"
#include "reports/reports_state.hpp"
#include "testing/upload_server.hpp"
#include "webui/settings.hpp"

namespace selftest {
namespace {

// Turns an unset variable into "", so callers can build a string or path from the result without a
// null check; unset and empty then look the same. The pointer belongs to the environment and must
// not be freed.
const char* env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Runs `script` in "main" once its page has loaded, and hands its answer (as JSON text) on. The
// bound only catches a hang.
void when_main_loaded(tw::GtkShell& shell, std::string script,
                      std::function<void(const std::string& answer)> then,
                      unsigned bound_seconds = 20) {
    // Shared by the load handler and the script's completion callback. It is allocated once per
    // call and kept until the process ends, since the signal connection and a running script may
    // both still point at it.
    struct Pending {
        std::string script;
        std::function<void(const std::string&)> then;
        bool ran = false;
    };
    WebKitWebView* view = shell.web_view("main");
    if (view == nullptr) {
        end_run(false, "\"main\" exists after the set-up", "no web view");
    }
    // Only a load that finishes after this connection starts the script, so the hook has to run
    // before the page's first load is done.
    g_signal_connect_data(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            if (event != WEBKIT_LOAD_FINISHED || pending->ran)
                return;
            // Set before the script starts, so a reload or a later navigation that also reports a
            // finished load can't run the script a second time.
            pending->ran = true;
            webkit_web_view_call_async_javascript_function(
                v, pending->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* pending = static_cast<Pending*>(data);
                    GError* error = nullptr;
                    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(source), result, &error);
                    std::string answer = "no answer";
                    // A script that throws or whose promise rejects arrives here as a GError. Its
                    // message is passed on as an ordinary answer, so the mode's comparison fails
                    // and shows the reason.
                    if (error != nullptr) {
                        answer = std::string("rejected: ") + error->message;
                        g_error_free(error);
                    } else if (value != nullptr) {
                        // JSON text keeps the quotes of a string: a script returning 'asked' gives
                        // "asked" with its quotes, while false and null come bare. Callers have to
                        // compare against that form.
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
    // The bound counts from this call, not from the page load, and is not cancelled when the
    // answer comes. Whatever the mode does after its script must also end within it.
    g_timeout_add_seconds(
        bound_seconds,
        [](gpointer) -> gboolean { end_run(false, "the mode finished in time", "timed out"); },
        nullptr);
}

// Gives no verdict itself: the process ends through app_exit, and read_stored judges the result in
// the next process, which must get the same TW_SELFTEST_TOKEN. The script's answer is ignored
// because the quit may overtake it.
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
                         // The token is wrapped in quotes to match the JSON answer: for token abc
                         // the answer must be "abc" with quotes. A lost key gives null without
                         // quotes and fails.
                         end_run(answer == "\"" + token + "\"",
                                 "a key written just before app_exit is there after a restart",
                                 answer);
                     });
}

void wait_for_term(tw::GtkShell&, tw::AppContext&) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // hook returns. No time limit is set here; the process runs on until something outside ends
    // it.
    std::ofstream(env_or_empty("TW_SELFTEST_READY")) << "ready";
    std::printf("selftest: set up, waiting for a signal\n");
}

void first_instance(tw::GtkShell&, tw::AppContext&) {
    // Reaching this hook is the whole check, as it runs only once the set-up is through.
    end_run(true, "the start after the signal became the first instance", "set up");
}

void no_home(tw::GtkShell& shell, tw::AppContext&) {
    // Both the switch and the folder are looked at: reports count as off only if the flag is false
    // and no directory was set.
    const bool reports_off =
        !tw::reports::REPORTS_ENABLED.load() && !tw::reports::REPORTS_DIR.get().has_value();
    if (!reports_off) {
        end_run(false, "without a data folder reports stay off", "reports are on");
    }
    // The script looks for the sign-in text at once and then every 250 ms, giving up after 60
    // waits, about 15 s. That stays under the 20 s bound, so a page without the text fails with an
    // answer that says so and not with a timeout.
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

// A file that can't be opened gives an empty string, which the caller's JSON parse then turns
// down.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Passes every event on, and holds a move's copy at its first block for good, so the quit lands
// while the copy is under way on any machine, however slow. The page hears of the copy through
// the event passed on before the hold, and quits the launcher, whose end does not wait for its
// tasks: only because the process is about to end may a thread be held for ever.
class CopyHolder final : public tw::EventSink {
  public:
    explicit CopyHolder(tw::EventSink& events) : events_(events) {}

    void emit(const std::string& event, const tw::Json& payload) override {
        events_.emit(event, payload);
        // The event has already gone on to the real sink, so the page learns of the copy before
        // the thread stops here. The emitting thread must not be the main one, or the main loop
        // would halt and the page could not ask for the quit.
        if (event == "install-progress" && payload.value("stage", "") == "copying") {
            std::unique_lock lock(held_);
            // The predicate is constantly false, so neither a notification nor a spurious wake-up
            // lets the copy go on.
            never_.wait(lock, [] { return false; });
        }
    }
    void emit_to(const std::string& label, const std::string& event,
                 const tw::Json& payload) override {
        events_.emit_to(label, event, payload);
    }

  private:
    // Borrowed, not owned: the wrapped sink has to outlive the holder.
    tw::EventSink& events_;
    std::mutex held_;
    std::condition_variable never_;
};

// The launcher's install commands as it builds them, but for the events of their runs.
void add_install_commands_held(tw::CommandTable& table, tw::AppContext& app) {
    // Static because a copying thread may still be blocked inside the holder when the process
    // ends; a local one would be destroyed under it.
    static CopyHolder holder(app.periphery.events);
    tw::add_install_commands(table,
                             tw::InstallServices{app.games, app.folders, app.tasks, holder,
                                                 std::string(tw::settings::GAMES_ORIGIN) +
                                                     std::string(tw::settings::GAMES_API_SUFFIX),
                                                 app.periphery.warn});
}

void move_then_exit(tw::GtkShell& shell, tw::AppContext& app) {
    const std::filesystem::path to = env_or_empty("TW_SELFTEST_MOVE_TO");
    // Parsing with exceptions off gives a discarded value for broken or empty text. That is not an
    // array, so the check below catches a missing file and a malformed one alike.
    const tw::Json files =
        tw::Json::parse(read_text(env_or_empty("TW_SELFTEST_MOVE_FILES")), nullptr, false);
    if (to.empty() || !files.is_array()) {
        end_run(false, "the move's folder and file list are given", files.dump());
    }
    // What the folder dialog leaves when the player picks the folder the game goes into.
    app.games.set_chosen_folder(to.parent_path());
    // No server is asked: the quit comes before the copy's verify could repair anything.
    const tw::Json args{{"game", "brackenmoor"},
                        {"version", "b1"},
                        {"baseUrl", "http://127.0.0.1:9"},
                        {"to", to.string()},
                        {"files", files}};
    // The listener is registered before game_move is invoked, so the copying event can't slip past
    // it. The race also ends if the move finishes or fails first, and that text then fails the run
    // with its cause instead of waiting for the time limit.
    when_main_loaded(
        shell,
        "const shell = window.__TW_SHELL__;"
        " const copying = new Promise((resolve) => shell.listen('install-progress', (e) => {"
        " if (e.payload.stage === 'copying') resolve('copying'); }));"
        " const answered = shell.invoke('game_move', " +
            args.dump() +
            ").then(() => 'the move ended', (e) => `the move failed: ${e}`);"
            " return await Promise.race([copying, answered]);",
        [&shell](const std::string& answer) {
            if (answer != "\"copying\"") {
                end_run(false, "the page quits while the move copies", answer);
            }
            std::printf("selftest: the move copies, and the page calls app_exit\n");
            // Asked with no answer awaited: the quit takes the page down before any answer could
            // come back.
            webkit_web_view_call_async_javascript_function(
                shell.web_view("main"), "window.__TW_SHELL__.invoke('app_exit', {});", -1, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        90);
}

// The start's settling runs on a thread of its own, and a note goes as its last step.
struct SettleWait {
    // Handed to the timer as a raw pointer and kept until the process ends. The deadline is in
    // microseconds of the monotonic clock, so changes to the wall clock don't move it.
    tw::AppContext& app;
    std::filesystem::path installs;
    gint64 deadline;
};

// Called every 100 ms on the main loop. As a note goes only as the last step of settling, the
// record is read once no note is left; reading it earlier could catch a move half settled. When
// the deadline passes it goes on anyway, and the names of the remaining notes become the failure's
// detail.
gboolean look_at_notes(gpointer data) {
    auto* wait = static_cast<SettleWait*>(data);
    const auto notes = tw::move_note_files(wait->installs);
    const bool settled = notes.empty();
    if (!settled && g_get_monotonic_time() < wait->deadline) {
        return G_SOURCE_CONTINUE;
    }
    std::string left;
    for (const auto& note : notes) {
        left += note.filename().string() + " ";
    }
    report(settled, "the start settles every move note", settled ? "none left" : left);
    const std::filesystem::path from = env_or_empty("TW_SELFTEST_MOVE_FROM");
    // An absent record is an empty optional, which compares unequal to any path, so a forgotten
    // game fails just as a wrong folder does.
    const auto recorded = wait->app.games.installs().install_dir_of("brackenmoor");
    const bool at_old = report(recorded == from, "the record names the game at its old folder",
                               recorded ? recorded->string() : "not recorded");
    // Both checks are reported before the run ends, so a failure of the first doesn't hide the
    // result of the second.
    end_with(settled && at_old);
}

void settled_move(tw::GtkShell&, tw::AppContext& app) {
    const auto& installs = app.games.installs().path();
    if (!installs) {
        end_run(false, "the launcher has a data folder", installs.error());
    }
    // G_USEC_PER_SEC is 1,000,000, so this is 90,000,000 microseconds, the unit of
    // g_get_monotonic_time.
    constexpr gint64 kBound = 90 * G_USEC_PER_SEC;  // only a hang takes this long
    g_timeout_add(100, look_at_notes,
                  new SettleWait{app, *installs, g_get_monotonic_time() + kBound});
}

// The library whose function handles SIGSEGV now.
std::string segv_handler_library() {
    // Passing a null new action only reads the current one and leaves the handler in place.
    struct sigaction now {};
    ::sigaction(SIGSEGV, nullptr, &now);
    // SA_SIGINFO tells which of the two handler fields is in use. The default action is a null
    // pointer and so ends as "none" below.
    void* handler = (now.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(now.sa_sigaction)
                                                     : reinterpret_cast<void*>(now.sa_handler);
    Dl_info info{};
    if (handler == nullptr || ::dladdr(handler, &info) == 0 || info.dli_fname == nullptr)
        return "none";
    return info.dli_fname;
}

// Volatile makes the compiler load the pointer at run time. Without it, the store could be seen to
// go through a constant null and be dropped or replaced, and no real SIGSEGV would come.
int* volatile nowhere = nullptr;

// A real fault, which the sanitized build's null check would otherwise turn into its own report.
[[gnu::no_sanitize("undefined")]] void store_through_null() {
    *nowhere = 1;
}

void add_fault_command(tw::CommandTable& table) {
    table.add({"selftest_fault", tw::RunsOn::Call,
               [](const tw::Payload&, const tw::CallContext&) -> tw::Answer {
                   std::printf("selftest: the host faults\n");
                   // Death by a signal doesn't flush stdio buffers, so every output stream is
                   // written out first, or the line above could be lost.
                   std::fflush(nullptr);
                   store_through_null();
                   return tw::Json(nullptr);
               }});
}

// Success is not declared here: the process has to die by the signal, and crash_uploaded checks
// the report in the next start. If the fault doesn't end the process, the time limit of
// when_main_loaded fails the run.
void fault_in_host(tw::GtkShell& shell, tw::AppContext&) {
    when_main_loaded(
        shell, "return await window.__TW_SHELL__.invoke('auth_has_session', {});",
        [&shell](const std::string& answer) {
            if (!report(answer == "false", "a bridge message goes through first", answer))
                end_with(false);
            // The engine takes the signal over once it runs: ours must sit behind its handler.
            const std::string library = segv_handler_library();
            if (!report(library.find("javascriptcore") != std::string::npos,
                        "the script engine's SIGSEGV handler stands in front", library))
                end_with(false);
            webkit_web_view_call_async_javascript_function(
                shell.web_view("main"), "window.__TW_SHELL__.invoke('selftest_fault', {});", -1,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
}

// Created on first use and shared by mode_uploader, which points the uploader at it, and
// look_at_uploads, which reads what arrived. It is not deleted, so no destructor runs at exit
// while another thread may still be using it.
tw::testing::UploadServer& upload_server() {
    static auto* server = new tw::testing::UploadServer();
    return *server;
}

// No reports folder gives the same empty list as an empty queue. The listing is built before the
// lock is released, so it can't mix states from before and after a change made under that lock.
std::vector<tw::reports::QueueEntry> queued_reports() {
    const auto dir = tw::reports::REPORTS_DIR.get();
    if (!dir)
        return {};
    std::lock_guard lock(tw::reports::REPORT_QUEUE_LOCK);
    return tw::reports::list_queue(*dir, tw::now_unix_secs());
}

void print_head(const std::string& text, int lines) {
    std::size_t at = 0;
    for (int i = 0; i < lines && at < text.size(); ++i) {
        // The last line may lack a newline; find then gives npos, which is clamped to the text's
        // size. For "a\nb" the first pass prints a and moves to 2, the second prints b and moves
        // to 4, past the size of 3, which ends the loop.
        const std::size_t lf = std::min(text.find('\n', at), text.size());
        std::printf("selftest:   | %s\n", text.substr(at, lf - at).c_str());
        at = lf + 1;
    }
}

struct UploadWait {
    std::string crash_id;
    gint64 deadline;
};

gboolean look_at_uploads(gpointer data) {
    auto* wait = static_cast<UploadWait*>(data);
    const auto received = upload_server().received();
    const bool gone = queued_reports().empty();
    // Waits for both the upload and the removal of the queue file, since the file can still be
    // there for a moment after the server has received the report. At the deadline it falls
    // through, and the reports below say which half is lacking.
    if ((received.empty() || !gone) && g_get_monotonic_time() < wait->deadline)
        return G_SOURCE_CONTINUE;
    const tw::Json body =
        received.empty() ? tw::Json()
                         : tw::Json::parse(tw::testing::gunzip(received[0].body), nullptr, false);
    // Exactly one upload is accepted, so a report sent twice fails too. The is_object test must
    // come before the lookups, because value() throws on anything but an object.
    const bool sent = received.size() == 1 && body.is_object() &&
                      body.value("crashId", "") == wait->crash_id &&
                      body.value("summary", "") == "crashed with signal SIGSEGV";
    report(sent, "the uploader sends the crash report",
           std::to_string(received.size()) +
               " received: " + (body.is_object() ? body.value("summary", "") : "no report"));
    report(gone, "the server took it, so its queue file is gone", gone ? "gone" : "still queued");
    end_with(sent && gone);
}

void crash_uploaded(tw::GtkShell&, tw::AppContext&) {
    // The report must still be queued at this look, before the uploader has sent it; the
    // one-second start wait set in mode_uploader leaves room for that.
    const auto entries = queued_reports();
    const bool one = entries.size() == 1;
    // Points into entries and is null unless there is exactly one. The tests of one and crash keep
    // it from being used when null, and entries must stay alive and unchanged while it is in use.
    const tw::reports::Report* r = one ? &entries[0].content.body : nullptr;
    const bool crash = one && r->kind == "crash" && r->source == "launcher" &&
                       r->summary == "crashed with signal SIGSEGV";
    report(crash, "the start queues one crash report naming the signal",
           std::to_string(entries.size()) + " queued" + (one ? ": " + r->summary : ""));
    if (!crash)
        end_with(false);
    print_head(r->log, 14);
    // The newlines on both sides make this match a whole line, so a thread whose name merely
    // begins with main doesn't pass.
    const bool backtrace = r->log.find("\nthread: main\n") != std::string::npos &&
                           r->log.find("tw_shell_selftest") != std::string::npos;
    report(backtrace, "its log names the thread and holds the host's frames", "see above");
    constexpr gint64 kBound = 60 * G_USEC_PER_SEC;  // only a hang takes this long
    // The crash id is copied into the wait state because entries, and r with it, are gone once
    // this function returns while the timer goes on.
    g_timeout_add(100, look_at_uploads,
                  new UploadWait{r->crash_id, g_get_monotonic_time() + kBound});
}

}  // namespace

// A mode without a branch here leaves the table as it is. Unknown names pass silently too, as
// lifecycle_mode is the one that turns them down.
void replace_mode_commands(tw::CommandTable& table, tw::AppContext& app) {
    const std::string_view mode = env_or_empty("TW_SELFTEST_MODE");
    if (mode == "move-then-exit") {
        add_install_commands_held(table, app);
    } else if (mode == "fault-in-host") {
        add_fault_command(table);
    } else if (mode == "late-answer") {
        add_late_answer_command(table);
    }
}

std::optional<tw::reports::UploadEnvAdjust> mode_uploader() {
    if (std::string_view(env_or_empty("TW_SELFTEST_MODE")) != "crash-uploaded")
        return std::nullopt;
    // The real pauses (45 s after the start) would make the test wait; the same steps run here
    // within a second or two, against the loopback endpoint.
    return [](tw::reports::UploadEnv& env) {
        // The first call to upload_server creates the server, so its endpoint exists before the
        // uploader is given it.
        env.endpoint = upload_server().endpoint();
        env.timing.start_wait = std::chrono::seconds(1);
        env.timing.after_entry = std::chrono::seconds(0);
    };
}

std::optional<AfterSetup> lifecycle_mode() {
    const std::string mode = env_or_empty("TW_SELFTEST_MODE");
    // No hook means the full self-test, for an empty variable as well as an unset one.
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
    if (mode == "move-then-exit")
        return move_then_exit;
    if (mode == "settled-move")
        return settled_move;
    if (mode == "fault-in-host")
        return fault_in_host;
    if (mode == "crash-uploaded")
        return crash_uploaded;
    if (mode == "late-answer")
        return late_answer;
    std::fprintf(stderr, "selftest: unknown mode %s\n", mode.c_str());
    // A mistyped mode must not pass for the full self-test, so it ends the process with status 2.
    // _Exit skips destructors and exit handlers; the message is out already, as stderr is
    // unbuffered.
    std::_Exit(2);
}

}  // namespace selftest
