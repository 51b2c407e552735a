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
// passed since.
// Called in the main-loop turn that started the load, before that load can finish.
void when_heading_drawn(WebKitWebView* view, std::function<void()> drawn);

// CLOCK_MONOTONIC, the clock the benchmark reads before it starts a program.
std::int64_t monotonic_ns();

// One line to the benchmark on the descriptor named by TW_BENCH_FD; nothing when it is unset.
void report(const std::string& line);

// The round trips the benchmark asks for (TW_BENCH_ROUND_TRIPS=<n>), 0 when it asks for none.
int round_trips_asked();

// Runs `script` in the view's page with `calls` bound, a loop that makes each call after the answer
// of the one before, then reports "trips <count> <median ms> <p99 ms>" from `arrivals_ns`, the
// host's clock at each call's arrival: the gap between two arrivals is one full round trip.
void calls_in_a_row(WebKitWebView* view, const char* script, int calls,
                    const std::vector<std::int64_t>& arrivals_ns);

}  // namespace tw::bench
