// The launcher as the benchmark starts it: the product's own start (tw::run, the same assembly,
// environment and windows) with two observers and nothing else. It reports when "main" shows the
// sign-in heading drawn with its font. With TW_BENCH_ROUND_TRIPS=<n> it then has "main" call
// start_play_request n + 1 times in a row through the bridge and reports the round trips, timed
// on the host: one call follows the answer of the one before, so the gap between two arrivals at
// the command is one full round trip under the real per-label policy.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "command/command_table.hpp"
#include "heading_probe.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int round_trips() {
    const char* value = std::getenv("TW_BENCH_ROUND_TRIPS");
    return value == nullptr ? 0 : std::atoi(value);
}

std::vector<Clock::time_point>& arrivals() {
    static std::vector<Clock::time_point> times;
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
        arrivals().push_back(Clock::now());
        return body(payload, context);
    };
    table.add(std::move(timed));
}

double percentile(std::vector<double> v, double p) {
    std::ranges::sort(v);
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

constexpr const char* kCalls = R"JS(
for (let i = 0; i <= calls; i++) await window.__TW_SHELL__.invoke('start_play_request', {});
return 0;
)JS";

void call_from_page(WebKitWebView* view, int calls) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "calls", g_variant_new_int32(calls));
    webkit_web_view_call_async_javascript_function(
        view, kCalls, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                tw::bench::report(std::string("failed calls: ") + (error ? error->message : "?"));
                std::_Exit(1);
            }
            g_object_unref(value);
            std::vector<double> gaps;
            const auto& times = arrivals();
            for (std::size_t i = 1; i < times.size(); ++i)
                gaps.push_back(
                    std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
            char line[128];
            std::snprintf(line, sizeof line, "trips %zu %.4f %.4f", gaps.size(),
                          percentile(gaps, 0.5), percentile(gaps, 0.99));
            tw::bench::report(line);
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    tw::RunHooks hooks;
    if (round_trips() > 0)
        hooks.extra_commands = time_start_play_request;
    hooks.after_setup = [](tw::GtkShell& shell, tw::AppContext&) {
        WebKitWebView* view = shell.web_view("main");
        tw::bench::when_heading_drawn(view, [view] {
            tw::bench::report("drawn " + std::to_string(tw::bench::monotonic_ns()));
            if (const int calls = round_trips(); calls > 0)
                call_from_page(view, calls);
        });
    };
    tw::run(argc, argv, hooks);
}
