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
    " return JSON.stringify({ open: at('tw-chat-open'), opened: at('tw-chat-opened'), heard: "
    "at('tw-chat-hello-heard'), sent: at('tw-chat-first-state-sent') });";

const std::string kChatMarks =
    "const t0 = performance.timeOrigin; const at = (n) => { const e = "
    "performance.getEntriesByName(n)[0]; return e ? t0 + e.startTime : null; };"
    " const nav = performance.getEntriesByType('navigation')[0];"
    " const own = performance.getEntriesByType('resource').find((r) => "
    "/ChatWindowApp[^/]*\\.js$/.test(r.name));"
    " const paint = performance.getEntriesByType('paint').find((p) => p.name === "
    "'first-contentful-paint');"
    " return JSON.stringify({ start: t0, document: nav ? t0 + nav.responseEnd : null, parsed: nav "
    "? t0 + nav.domContentLoadedEventEnd : null, code: own ? t0 + own.responseEnd : null, paint: "
    "paint ? t0 + paint.startTime : null, hello: at('tw-chat-hello-sent'), state: "
    "at('tw-chat-first-state'), drawn: at('tw-chat-drawn') });";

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
    " const t = performance.timeOrigin + performance.now(); button.click(); return String(t);";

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
    {"the chat window's own code has arrived", "chat", "code"},
    {"the window's creation is answered", "main", "opened"},
    {"first paint", "chat", "paint"},
    {"\"hello\" posted", "chat", "hello"},
    {"\"hello\" heard by the main window", "main", "heard"},
    {"first snapshot posted", "main", "sent"},
    {"first snapshot received", "chat", "state"},
    {"messages drawn", "chat", "drawn"},
};

struct Opening {
    double click = 0;
    tw::Json main, chat;
    int web_processes = 0;  // counted once the messages are drawn
};

// The engine's web processes below this one: a window that shares the main window's process
// adds none, one that gets its own adds one and pays for its start.
int count_web_processes() {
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
    int count = 0;
    for (int pid : web) {
        for (int p = pid; p > 1 && parent.contains(p); p = parent[p]) {
            if (p == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

int web_processes_before = 0;

std::vector<Opening> openings;

std::optional<double> since_click(const Opening& o, const Step& s) {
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
                    "return performance.getEntriesByName('tw-chat-drawn').length > 0 && "
                    "!!document.querySelector('.chat-msg');",
                    30, [left, next, at](bool drawn, const std::string& answer) {
                        if (!drawn) {
                            check(false, "the messages are drawn", answer);
                            next();
                            return;
                        }
                        js("chat", kChatMarks, [left, next, at](const std::string& chat) {
                            js("main", kMainMarks, [left, next, at, chat](const std::string& main) {
                                openings.push_back({at, tw::Json::parse(main, nullptr, false),
                                                    tw::Json::parse(chat, nullptr, false),
                                                    count_web_processes()});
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
