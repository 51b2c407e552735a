// Benchmark of the chat window's opening, printed and never asserted: signed in against the
// stand-in services, a friend's hover card's Start Chat in "main" until the conversation's messages
// are drawn in the new "chat" window, first after sign-in and then again after closing it. Each
// opening is broken down by the marks the two pages put on their timelines (the main window's
// request and the window's creation, the chat page's load, its entry and its own code, its
// "hello", the first snapshot each way, the messages drawn), every time from the click.
// Run: testing/shell/run_chat_open_bench.sh <build folder>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"

namespace {

using namespace smoke;

constexpr int kReopens = 5;
constexpr const char* kPeerName = "Quillon";

// What each page answers about one opening: epoch milliseconds on the page's clock.
const std::string kMainMarks =
    "const t0 = performance.timeOrigin; const at = (n) => { const e = "
    "performance.getEntriesByName(n).at(-1); return e ? t0 + e.startTime : null; };"
    " window.__twProbing = false;"
    " return JSON.stringify({ stalls: window.__twStalls || [], open: at('tw-chat-open'), opened: "
    "at('tw-chat-opened'), heard: "
    "at('tw-chat-hello-heard'), sent: at('tw-chat-first-state-sent') });";

const std::string kChatMarks =
    "const t0 = performance.timeOrigin; const at = (n) => { const e = "
    "performance.getEntriesByName(n)[0]; return e ? t0 + e.startTime : null; };"
    " const nav = performance.getEntriesByType('navigation')[0];"
    " const paint = performance.getEntriesByType('paint').find((p) => p.name === "
    "'first-contentful-paint');"
    " return JSON.stringify({ start: t0, document: nav ? t0 + nav.responseEnd : null, parsed: nav "
    "? t0 + nav.domContentLoadedEventEnd : null, code: at('tw-chat-code'), paint: "
    "paint ? t0 + paint.startTime : null, hello: at('tw-chat-hello-sent'), state: "
    "at('tw-chat-first-state'), drawn: at('tw-chat-drawn'), painted: at('tw-chat-painted'),"
    " marks: performance.getEntriesByType('mark').map((m) => [t0 + m.startTime, m.name]),"
    " resources: performance.getEntriesByType('resource').map((r) => [t0 + r.startTime, t0 + "
    "r.responseEnd, r.name.replace(/^.*\\//, '')]) });";

// Notes the stretches in which the main page's timers could not run (its web process's main
// thread, which the chat page shares, was busy): a 2 ms timer's late turns of more than 12 ms.
const std::string kStallProbe =
    "window.__twStalls = []; window.__twProbing = true; const t0 = performance.timeOrigin;"
    " let last = performance.now(); const tick = () => { const n = performance.now();"
    " if (n - last > 12) window.__twStalls.push([t0 + last, t0 + n]); last = n;"
    " if (window.__twProbing) setTimeout(tick, 2); }; setTimeout(tick, 2);";

// Opens the friend's hover card as focus does, then clicks its Start Chat; answers the click's
// time.
const std::string kStartChat =
    "const row = [...document.querySelectorAll('.friend-row')].find((r) => "
    "r.textContent.includes(" +
    tw::Json(kPeerName).dump() +
    ")); if (!row) return 'no row';"
    " row.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));"
    " const button = await new Promise((ok) => { const look = (n) => { const b = "
    "document.querySelector('.friend-card .fc-chat'); if (b || n === 0) ok(b); else "
    "setTimeout(() => look(n - 1), 20); }; look(100); });"
    " if (!button) return 'no Start Chat';"
    " for (const n of ['tw-chat-open', 'tw-chat-opened', 'tw-chat-hello-heard', "
    "'tw-chat-first-state-sent']) performance.clearMarks(n);"
    " const t = performance.timeOrigin + performance.now(); " +
    kStallProbe + " button.click(); return String(t);";

struct Step {
    const char* name;
    const char* page;  // "main" or "chat"
    const char* key;
};

// In the order they happen.
const Step kSteps[] = {
    {"the main window asks for the window", "main", "open"},
    {"chat page starts loading", "chat", "start"},
    {"its document has arrived", "chat", "document"},
    {"its entry has run (DOMContentLoaded)", "chat", "parsed"},
    {"the chat window's own code has run", "chat", "code"},
    {"the window's creation is answered", "main", "opened"},
    {"first paint", "chat", "paint"},
    {"\"hello\" posted", "chat", "hello"},
    {"\"hello\" heard by the main window", "main", "heard"},
    {"first snapshot posted", "main", "sent"},
    {"first snapshot received", "chat", "state"},
    {"messages drawn", "chat", "drawn"},
    {"the frame with them painted", "chat", "painted"},
    {"the list seen on screen", "host", "shown"},
};

// What the host's main thread saw of one opening, in epoch milliseconds: its signals as they were
// emitted, and the stretches in which a 1 ms timer of high priority could not run (the thread was
// busy with one piece of work that long).
struct HostTrace {
    std::vector<std::pair<double, std::string>> events;
    std::vector<std::pair<double, double>> busy;
    double last_tick = 0;
    bool on = false;
};

HostTrace host_trace;

double epoch_ms() {
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

void note(std::string what) {
    if (host_trace.on)
        host_trace.events.emplace_back(epoch_ms(), std::move(what));
}

std::string label_of_view(gpointer instance) {
    for (const char* label : {"main", "chat"}) {
        if (instance == shell().web_view(label))
            return label;
    }
    return "a new view";
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    static const char* const names[] = {"started", "redirected", "committed", "finished"};
    const int event = g_value_get_enum(&values[1]);
    note(label_of_view(g_value_get_object(&values[0])) + " load " +
         (event >= 0 && event < 4 ? names[event] : "?"));
    return TRUE;
}

gboolean on_policy(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    note(label_of_view(g_value_get_object(&values[0])) + " policy decision " +
         std::to_string(g_value_get_enum(&values[2])));
    return TRUE;
}

gboolean on_draw(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    static int chat_draws = 0;
    gpointer widget = g_value_get_object(&values[0]);
    if (widget == shell().web_view("chat") && chat_draws++ < 8)
        note("chat view drawn by the host");
    if (widget != shell().web_view("chat"))
        chat_draws = 0;
    return TRUE;
}

// A bridge message as it reaches the host: its kind and name, from its JSON text.
gboolean on_bridge_message(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    if (!host_trace.on)
        return TRUE;
    auto* value = static_cast<JSCValue*>(g_value_get_object(&values[1]));
    char* text =
        value != nullptr && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const tw::Json message = tw::Json::parse(text != nullptr ? text : "", nullptr, false);
    g_free(text);
    std::string what = "bridge";
    if (message.is_object()) {
        for (const char* key : {"kind", "name", "cmd", "event"}) {
            if (message.contains(key) && message[key].is_string())
                what += " " + message[key].get<std::string>();
        }
    }
    auto* manager = g_value_get_object(&values[0]);
    for (const char* label : {"main", "chat"}) {
        WebKitWebView* view = shell().web_view(label);
        if (view != nullptr && manager == webkit_web_view_get_user_content_manager(view))
            what = std::string(label) + ": " + what;
    }
    note(std::move(what));
    return TRUE;
}

void install_host_hooks() {
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                               on_load_changed, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, on_policy,
                               nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("draw", GTK_TYPE_WIDGET), 0, on_draw, nullptr,
                               nullptr);
    g_signal_add_emission_hook(
        g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER), 0,
        on_bridge_message, nullptr, nullptr);
}

void start_host_trace() {
    host_trace = {};
    host_trace.on = true;
    host_trace.last_tick = epoch_ms();
    g_timeout_add_full(
        G_PRIORITY_HIGH, 1,
        [](gpointer) -> gboolean {
            if (!host_trace.on)
                return G_SOURCE_REMOVE;
            const double now = epoch_ms();
            if (now - host_trace.last_tick > 15)
                host_trace.busy.emplace_back(host_trace.last_tick, now);
            host_trace.last_tick = now;
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
}

// What the CPU spent: the web processes' main threads (where both pages run their script, style,
// layout and, without compositing, their painting), the web processes whole, and the host's main
// thread. Load on other cores does not change these, unlike the milliseconds on the clock.
struct CpuSpent {
    double web_main = 0, web_all = 0, host_main = 0;
};

struct Opening {
    double click = 0;
    tw::Json main, chat;
    int web_processes = 0;  // counted once the messages are drawn
    HostTrace host;
    CpuSpent cpu;  // from the click until the frame with the messages is seen painted
    std::optional<double> shown;  // when the list was first seen on the screen
};

// The engine's web processes below this one: a window that shares the main window's process
// adds none, one that gets its own adds one and pays for its start.
std::vector<int> web_processes() {
    std::map<int, int> parent;
    std::set<int> web;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        const int pid = std::stoi(name);
        parent[pid] = ppid;
        if (comm.rfind("WebKitWebProces", 0) == 0)
            web.insert(pid);
    }
    const int self = static_cast<int>(getpid());
    std::vector<int> ours;
    for (int pid : web) {
        for (int p = pid; p > 1 && parent.contains(p); p = parent[p]) {
            if (p == self) {
                ours.push_back(pid);
                break;
            }
        }
    }
    return ours;
}

int count_web_processes() {
    return static_cast<int>(web_processes().size());
}

// User and system CPU time of a process, or of one of its threads, in milliseconds.
double cpu_ms(const std::string& stat_path) {
    std::ifstream stat(stat_path);
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    unsigned long long user = 0, system = 0;
    // After the name: state, then eleven fields before utime and stime.
    if (std::sscanf(line.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return 0;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuSpent cpu_now() {
    CpuSpent c;
    for (int pid : web_processes()) {
        const std::string base = "/proc/" + std::to_string(pid);
        c.web_main += cpu_ms(base + "/task/" + std::to_string(pid) + "/stat");
        c.web_all += cpu_ms(base + "/stat");
    }
    c.host_main = cpu_ms("/proc/self/task/" + std::to_string(getpid()) + "/stat");
    return c;
}

CpuSpent cpu_at_click;

int web_processes_before = 0;

std::vector<Opening> openings;

// Whether the chat window's conversation list shows on the screen: a column of pixels through it,
// read back from the X server, runs over the list's own background (#121318) for 100 px or more
// and crosses something bright (its headings, names and avatars, which come in the same frame as
// the messages). Until the window is drawn the column shows whatever lay there before.
bool list_on_screen() {
    GtkWindow* window = shell().gtk_window("chat");
    GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (gdk == nullptr || !gdk_window_is_viewable(gdk))
        return false;
    const int height = gdk_window_get_height(gdk);
    GdkPixbuf* column = gdk_pixbuf_get_from_window(gdk, 40, 0, 1, height);
    if (column == nullptr)
        return false;
    const guchar* p = gdk_pixbuf_get_pixels(column);
    const int stride = gdk_pixbuf_get_rowstride(column);
    const auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    bool bright = false;
    int run = 0, longest = 0;
    for (int y = 0; y < height; ++y) {
        const guchar* px = p + y * stride;
        bright = bright || px[0] > 150 || px[1] > 150 || px[2] > 150;
        run = near(px[0], 0x12) && near(px[1], 0x13) && near(px[2], 0x18) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    g_object_unref(column);
    return bright && longest >= 100;
}

// When the list was first seen on the screen, looked for every 8 ms once the bench has seen the
// page paint it: each look is a round trip to the X server on the host's main thread, which
// would hold up the opening it measures.
std::optional<double> screen_seen;

void watch_screen() {
    screen_seen.reset();
    g_timeout_add(
        8,
        [](gpointer) -> gboolean {
            if (!host_trace.on)
                return G_SOURCE_REMOVE;
            if (!list_on_screen())
                return G_SOURCE_CONTINUE;
            screen_seen = epoch_ms();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

std::optional<double> since_click(const Opening& o, const Step& s) {
    if (std::string(s.page) == "host")
        return o.shown ? std::optional<double>(*o.shown - o.click) : std::nullopt;
    const tw::Json& j = std::string(s.page) == "main" ? o.main : o.chat;
    if (!j.is_object() || !j.contains(s.key) || !j[s.key].is_number())
        return std::nullopt;
    return j[s.key].get<double>() - o.click;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void print_timeline(const char* title, const Opening& o);

void print_figures() {
    std::printf(
        "chat window: Start Chat on %s's hover card in \"main\" until its messages are "
        "drawn in \"chat\", ms after the click\n",
        kPeerName);
    std::printf("  %-42s %12s %18s\n", "", "first open", "reopened, median");
    std::printf("  web processes: %d before the first open, %d once it has drawn",
                web_processes_before, openings.front().web_processes);
    if (openings.size() > 1)
        std::printf(", %d once the last reopening has drawn", openings.back().web_processes);
    std::printf("\n");
    for (const Step& s : kSteps) {
        const auto first = since_click(openings.front(), s);
        std::vector<double> later;
        for (std::size_t i = 1; i < openings.size(); ++i) {
            if (const auto v = since_click(openings[i], s))
                later.push_back(*v);
        }
        char a[32] = "-", b[32] = "-";
        if (first)
            std::snprintf(a, sizeof a, "%.0f", *first);
        if (!later.empty())
            std::snprintf(b, sizeof b, "%.0f (%zu)", median(later), later.size());
        std::printf("  %-42s %12s %18s\n", s.name, a, b);
    }
    const auto cpu_row = [](const char* name, double CpuSpent::*field) {
        std::vector<double> later;
        for (std::size_t i = 1; i < openings.size(); ++i)
            later.push_back(openings[i].cpu.*field);
        std::printf("  %-42s %12.0f %18.0f\n", name, openings.front().cpu.*field, median(later));
    };
    std::printf("  CPU ms from the click until the frame with the messages is seen painted:\n");
    cpu_row("  web process main thread", &CpuSpent::web_main);
    cpu_row("  web process, all threads", &CpuSpent::web_all);
    cpu_row("  host main thread", &CpuSpent::host_main);
    if (std::getenv("TW_CHAT_OPEN_TIMELINE") == nullptr)
        return;
    print_timeline("the first opening's timeline", openings.front());
    if (openings.size() > 1)
        print_timeline("the first reopening's timeline", openings[1]);
}

// Everything one opening left on the three clocks, in order, from the click until the messages
// are drawn and a little after.
void print_timeline(const char* title, const Opening& o) {
    std::vector<std::pair<double, std::string>> lines;
    for (const Step& st : kSteps) {
        if (const auto v = since_click(o, st))
            lines.emplace_back(*v, std::string("mark: ") + st.name);
    }
    const auto end = since_click(o, kSteps[std::size(kSteps) - 1]).value_or(5000) + 300;
    for (const auto& [at, what] : o.host.events)
        lines.emplace_back(at - o.click, "host: " + what);
    char buf[128];
    for (const auto& [from, to] : o.host.busy) {
        std::snprintf(buf, sizeof buf, "host main thread busy for %.0f ms (until %.0f)", to - from,
                      to - o.click);
        lines.emplace_back(from - o.click, buf);
    }
    if (o.main.is_object() && o.main.contains("stalls") && o.main["stalls"].is_array()) {
        for (const auto& span : o.main["stalls"]) {
            if (!span.is_array() || span.size() != 2)
                continue;
            const double from = span[0].get<double>() - o.click;
            const double to = span[1].get<double>() - o.click;
            std::snprintf(buf, sizeof buf, "web process main thread busy for %.0f ms (until %.0f)",
                          to - from, to);
            lines.emplace_back(from, buf);
        }
    }
    // Every mark and file of the chat page, so a step the table does not name still shows.
    if (o.chat.is_object() && o.chat.contains("marks") && o.chat["marks"].is_array()) {
        for (const auto& m : o.chat["marks"]) {
            if (m.is_array() && m.size() == 2 && m[0].is_number() && m[1].is_string())
                lines.emplace_back(m[0].get<double>() - o.click,
                                   "chat mark " + m[1].get<std::string>());
        }
    }
    if (o.chat.is_object() && o.chat.contains("resources") && o.chat["resources"].is_array()) {
        for (const auto& r : o.chat["resources"]) {
            if (!r.is_array() || r.size() != 3 || !r[0].is_number() || !r[1].is_number())
                continue;
            std::snprintf(buf, sizeof buf,
                          "chat file asked, arrived at %.0f: ", r[1].get<double>() - o.click);
            lines.emplace_back(r[0].get<double>() - o.click, buf + r[2].get<std::string>());
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The same moment on the monotonic clock, which profilers stamp their samples with.
    const double monotonic_click =
        static_cast<double>(g_get_monotonic_time()) / 1000.0 - (epoch_ms() - o.click);
    std::printf("  %s (the click at %.3f s on the monotonic clock):\n", title,
                monotonic_click / 1000.0);
    for (const auto& [at, what] : lines) {
        if (at >= -5 && at <= end)
            std::printf("    %6.0f  %s\n", at, what.c_str());
    }
}

void open_once(std::size_t left, Done next);

void close_then(std::size_t left, Done next) {
    js("chat", click("[aria-label=\"Close\"]"), [left, next](const std::string&) {
        wait_until([] { return !shell().exists("chat"); }, 10,
                   [left, next](bool closed) {
                       check(closed, "the chat window closes");
                       // The main window hears of it through the window's destroyed event.
                       later(1000, [left, next] { open_once(left, next); });
                   });
    });
}

void open_once(std::size_t left, Done next) {
    start_host_trace();
    cpu_at_click = cpu_now();
    js("main", kStartChat, [left, next](const std::string& clicked) {
        double at = 0;
        try {
            at = std::stod(clicked);
        } catch (...) {
            check(false, "Start Chat is clicked", clicked);
            next();
            return;
        }
        wait_until(
            [] { return shell().exists("chat"); }, 20,
            [left, next, at](bool made) {
                if (!made) {
                    check(false, "the chat window opens");
                    next();
                    return;
                }
                wait_js(
                    "chat",
                    "return performance.getEntriesByName('tw-chat-painted').length > 0 && "
                    "!!document.querySelector('.chat-msg');",
                    30, [left, next, at](bool drawn, const std::string& answer) {
                        const CpuSpent now = cpu_now();
                        const CpuSpent spent{now.web_main - cpu_at_click.web_main,
                                             now.web_all - cpu_at_click.web_all,
                                             now.host_main - cpu_at_click.host_main};
                        if (!drawn) {
                            check(false, "the messages are drawn", answer);
                            next();
                            return;
                        }
                        // The painted frame reaches the screen a moment later.
                        watch_screen();
                        wait_until(
                            [] { return screen_seen.has_value(); }, 5,
                            [left, next, at, spent](bool) {
                                js("chat", kChatMarks,
                                   [left, next, at, spent](const std::string& chat) {
                                       js("main", kMainMarks,
                                          [left, next, at, chat, spent](const std::string& main) {
                                              host_trace.on = false;
                                              openings.push_back(
                                                  {at, tw::Json::parse(main, nullptr, false),
                                                   tw::Json::parse(chat, nullptr, false),
                                                   count_web_processes(), host_trace, spent,
                                                   screen_seen});
                                              // What was measured, to look at (after the figures
                                              // are taken).
                                              if (openings.size() == 1)
                                                  screenshot("chat-first-open");
                                              if (left == 0) {
                                                  next();
                                                  return;
                                              }
                                              close_then(left - 1, next);
                                          });
                                   });
                            });
                    });
            });
    });
}

void build_flow(Flow& flow) {
    flow.then("sign in", sign_in)
        .then("the conversation is known",
              [](Done next) {
                  // The stand-ins' history of the conversation is loaded, as after any sign-in
                  // that lasted a moment.
                  later(2000, next);
              })
        .then("open, close and open again",
              [](Done next) {
                  web_processes_before = count_web_processes();
                  install_host_hooks();
                  open_once(kReopens, next);
              })
        .then("figures", [](Done next) {
            if (!openings.empty())
                print_figures();
            next();
        });
}

}  // namespace

int main(int argc, char** argv) {
    smoke::run_launcher(argc, argv, "chat-open-bench", build_flow);
}
