#pragma once
// What the shell benchmark's programs share: the moment their page shows the sign-in heading,
// drawn with its font, and the line they send to the benchmark that started them. Depends on
// WebKitGTK only, so the minimal program links nothing of the launcher.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::bench {

// The heading the launcher's sign-in screen opens with; the trivial page shows the same text.
inline constexpr const char* kSignInHeading = "Tarnwick Games";

// Calls `drawn` once, when the page the view is loading shows the heading in its own font (a face
// the page declares has loaded, or the page declares none) in a shown window, and two frames have
// passed since. `drawn` receives the page's timeline: a JSON object of steps (the document's
// arrival, its first paint, the page's "tw-start-" marks, the probe's own steps), each in
// milliseconds before the heading was drawn.
// Called in the main-loop turn that started the load, before that load can finish.
void when_heading_drawn(WebKitWebView* view, std::function<void(std::string)> drawn);

// CLOCK_MONOTONIC, the clock the benchmark reads before it starts a program.
std::int64_t monotonic_ns();

// Notes the host's clock at a named step of the start, the first time it is reached; from any
// thread.
void host_step(const std::string& name);

// Reports "drawn <ns> <timeline>": now, and a JSON object of the host's steps ("host", in
// CLOCK_MONOTONIC ns) and the page's timeline ("page", as `when_heading_drawn` gave it).
void report_drawn(const std::string& page_timeline);

// One line to the benchmark on the descriptor named by TW_BENCH_FD; nothing when it is unset.
void report(const std::string& line);

// The round trips the benchmark asks for (TW_BENCH_ROUND_TRIPS=<n>), 0 when it asks for none.
int round_trips_asked();

// Reports "trips-begin", runs `script` in the view's page with `calls` bound, a loop that makes
// each call after the answer of the one before, then reports "trips <count> <median ms> <p99 ms>"
// from `arrivals_ns`, the host's clock at each call's arrival: the gap between two arrivals is one
// full round trip.
void calls_in_a_row(WebKitWebView* view, const char* script, int calls,
                    const std::vector<std::int64_t>& arrivals_ns);

}  // namespace tw::bench
