// The launcher as the benchmark starts it: the product's own start (tw::run, the same assembly,
// environment and windows) with two observers and nothing else. It reports when "main" shows the
// sign-in heading drawn with its font. With TW_BENCH_ROUND_TRIPS=<n> it then has "main" call
// start_play_request n + 1 times in a row through the bridge and reports the round trips, timed
// on the host: one call follows the answer of the one before, so the gap between two arrivals at
// the command is one full round trip under the real per-label policy.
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

// The real command, with the time of each arrival noted before its body runs.
void time_start_play_request(tw::CommandTable& table, tw::AppContext&) {
    const tw::Command* real = table.find("start_play_request");
    if (real == nullptr) {
        tw::bench::report("failed no start_play_request command");
        std::_Exit(1);
    }
    tw::Command timed = *real;
    timed.body = [body = real->body](const tw::Payload& payload, const tw::CallContext& context) {
        arrivals().push_back(tw::bench::monotonic_ns());
        return body(payload, context);
    };
    table.add(std::move(timed));
}

constexpr const char* kCalls = R"JS(
for (let i = 0; i <= calls; i++) await window.__TW_SHELL__.invoke('start_play_request', {});
return 0;
)JS";

}  // namespace

int main(int argc, char** argv) {
    tw::RunHooks hooks;
    if (tw::bench::round_trips_asked() > 0)
        hooks.extra_commands = time_start_play_request;
    hooks.after_setup = [](tw::GtkShell& shell, tw::AppContext&) {
        WebKitWebView* view = shell.web_view("main");
        tw::bench::when_heading_drawn(view, [view] {
            tw::bench::report("drawn " + std::to_string(tw::bench::monotonic_ns()));
            if (const int calls = tw::bench::round_trips_asked(); calls > 0)
                tw::bench::calls_in_a_row(view, kCalls, calls, arrivals());
        });
    };
    tw::run(argc, argv, hooks);
}
