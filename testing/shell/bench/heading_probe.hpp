#pragma once
// What the shell benchmark's programs share: the moment their page shows the sign-in heading,
// drawn with its font, and the line they send to the benchmark that started them. Depends on
// WebKitGTK only, so the minimal program links nothing of the launcher.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace tw::bench
