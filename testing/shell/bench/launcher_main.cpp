// The launcher as the benchmark starts it: the product's own start (tw::run, the same assembly,
// environment and windows) with observers and nothing else. It reports when "main" shows the
// sign-in heading drawn with its font, with the page's timeline and the host's own steps: when
// main() began, when its set-up was done (the windows, and with them the page's load, come
// first), and when the page's first calls of the start (the start-up update check, the
// stored-session question) arrived and had their answers. With TW_BENCH_ROUND_TRIPS=<n> it then
// has "main" call start_play_request n + 1 times in a row through the bridge and reports the round
// trips, timed on the host: one call follows the answer of the one before, so the gap between two
// arrivals at the command is one full round trip under the real per-label policy.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "command/command_table.hpp"
#include "heading_probe.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace {

std::vector<std::int64_t>& arrivals() {
    static std::vector<std::int64_t> times;
    return times;
}

// The real command, with `before` run ahead of its body and `after` once the body returned.
template <class Before, class After>
void wrap(tw::CommandTable& table, const char* name, Before before, After after) {
    const tw::Command* real = table.find(name);
    if (real == nullptr) {
        tw::bench::report(std::string("failed no ") + name + " command");
        std::_Exit(1);
    }
    tw::Command timed = *real;
    timed.body = [body = real->body, before, after](const tw::Payload& payload,
                                                    const tw::CallContext& context) {
        before();
        auto answer = body(payload, context);
        after();
        return answer;
    };
    table.add(std::move(timed));
}

// The first call of each: when it reached its body and when the body had the answer.
void time_first_call(tw::CommandTable& table, const char* name, const std::string& step) {
    wrap(
        table, name, [asked = step + " asked"] { tw::bench::host_step(asked); },
        [answered = step + " answered"] { tw::bench::host_step(answered); });
}

void time_commands(tw::CommandTable& table, tw::AppContext&) {
    time_first_call(table, "update_check", "host: the start-up update check");
    time_first_call(table, "auth_has_session", "host: the stored-session question");
    if (tw::bench::round_trips_asked() > 0)
        wrap(
            table, "start_play_request", [] { arrivals().push_back(tw::bench::monotonic_ns()); },
            [] {});
}

constexpr const char* kCalls = R"JS(
for (let i = 0; i <= calls; i++) await window.__TW_SHELL__.invoke('start_play_request', {});
return 0;
)JS";

}  // namespace

int main(int argc, char** argv) {
    tw::bench::host_step("host: main() entered");
    tw::RunHooks hooks;
    hooks.extra_commands = time_commands;
    hooks.after_setup = [](tw::GtkShell& shell, tw::AppContext&) {
        tw::bench::host_step("host: set-up done (the windows were made before it)");
        WebKitWebView* view = shell.web_view("main");
        tw::bench::when_heading_drawn(view, [view](const std::string& page) {
            tw::bench::report_drawn(page);
            if (const int calls = tw::bench::round_trips_asked(); calls > 0)
                tw::bench::calls_in_a_row(view, kCalls, calls, arrivals());
        });
    };
    tw::run(argc, argv, hooks);
}
