/*
 * Measures when a WebKitGTK page has drawn its heading and sends the figures as text lines to a
 * descriptor inherited from the benchmark. A script injected after the load waits inside the page
 * and hands its timeline back through an asynchronous callback, and report_drawn() joins that with
 * the host steps noted so far. The round-trip part then runs a second script and works out its
 * figures from arrival times the caller collects meanwhile. A script that fails reports a "failed"
 * line and ends the process.
 */
#include "heading_probe.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace tw::bench {
namespace {

// Event-driven, not polled: the launcher's page may load in a window not yet shown, where the
// engine slows timers down, and a poll would measure that instead of the page. The clock stops
// only at what a user sees: the heading there, in its font, in a shown window, and two animation
// frames later, when its frame has been drawn. It answers where the page's time went: its own
// steps and the page's marks, each as milliseconds before that moment.
constexpr const char* kProbe = R"JS(
const seen = {};
const note = (name) => { if (!(name in seen)) seen[name] = performance.now(); };
const timeline = () => {
  const now = performance.now();
  const out = { 'page starts loading': now };
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav) {
    out['document arrived'] = now - nav.responseEnd;
    out['document parsed (DOMContentLoaded)'] = now - nav.domContentLoadedEventEnd;
  }
  const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  if (paint) out['first contentful paint'] = now - paint.startTime;
  out['probe: two frames drawn'] = 0;
  for (const m of performance.getEntriesByType('mark'))
    if (m.name.startsWith('tw-start-') && !(m.name in out)) out[m.name] = now - m.startTime;
  for (const [name, at] of Object.entries(seen)) out[name] = now - at;
  return JSON.stringify(out);
};
return await new Promise((resolve) => {
  const unquote = (s) => s.trim().replace(/^["']|["']$/g, '');
  const watched = new Set();
  let done = false;
  const check = () => {
    if (done) return;
    const h = [...document.querySelectorAll('h1')].find((e) => e.textContent === heading);
    if (!h) return;
    note('probe: heading in the document');
    const style = getComputedStyle(h);
    const family = unquote(style.fontFamily.split(',')[0]);
    const faces = [...document.fonts].filter(
      (f) => unquote(f.family) === family && String(f.weight) === style.fontWeight);
    if (faces.length > 0 && !faces.some((f) => f.status === 'loaded')) {
      for (const f of faces) {
        if (!watched.has(f)) {
          watched.add(f);
          f.loaded.then(check, () => {});
        }
      }
      return;
    }
    note('probe: its font loaded');
    if (document.visibilityState !== 'visible') return;
    note('probe: window shown');
    done = true;
    observer.disconnect();
    document.removeEventListener('visibilitychange', check);
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(timeline())));
  };
  document.addEventListener('visibilitychange', check);
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  check();
});
)JS";

// Lives on the heap from when_heading_drawn() until the script's callback, which takes ownership
// and frees it.
struct Probe {
    WebKitWebView* view;
    std::function<void(std::string)> drawn;
    // Stays 0 when the page had already loaded and no signal was connected.
    gulong handler = 0;
};

void run_probe(Probe* probe) {
    // Disconnecting makes this a one-time run: a later load would otherwise start the probe again
    // with a Probe that may already be freed.
    if (probe->handler != 0)
        g_signal_handler_disconnect(probe->view, probe->handler);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // The script sees this argument as the variable heading, which it compares with the text of
    // each h1.
    g_variant_builder_add(&args, "{sv}", "heading", g_variant_new_string(kSignInHeading));
    // The text runs as the body of an async function, so the callback comes only once the promise
    // it awaits has resolved or thrown. The length -1 marks a nul-terminated string.
    webkit_web_view_call_async_javascript_function(
        probe->view, kProbe, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The unique_ptr frees the Probe after drawn has been called.
            std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                report(std::string("failed probe: ") + (error ? error->message : "?"));
                // _Exit ends the program at once, without static destructors or exit handlers, so
                // the benchmark isn't left waiting for a heading that won't be reported.
                std::_Exit(1);
            }
            char* text = jsc_value_to_string(value);
            std::string timeline = text == nullptr ? "{}" : text;
            g_free(text);
            g_object_unref(value);
            probe->drawn(std::move(timeline));
        },
        probe);
}

}  // namespace

void when_heading_drawn(WebKitWebView* view, std::function<void(std::string)> drawn) {
    auto* probe = new Probe{view, std::move(drawn)};
    // The probe runs in the document the view finished loading, never in the one before it. A
    // requested load counts as loading from the call that asked for it.
    if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr) {
        // The load has already finished, so no further load-changed signal would come for it.
        run_probe(probe);
        return;
    }
    // The id is kept so that run_probe() can disconnect the handler. Earlier load events pass by;
    // only the finished one starts the script.
    probe->handler = g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                run_probe(static_cast<Probe*>(data));
        }),
        probe);
}

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened to 64 bits before the multiplication: 5 s and 20 ns give 5000000020.
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void report(const std::string& line) {
    // The environment is read once, at the first call; later changes to the variable have no
    // effect. Unset gives -1, which makes each report a no-op.
    static const int fd = [] {
        const char* value = std::getenv("TW_BENCH_FD");
        return value == nullptr ? -1 : std::atoi(value);
    }();
    if (fd < 0)
        return;
    // The newline joins the text first, so the line goes out in a single write.
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
}

namespace {

struct HostSteps {
    std::mutex lock;
    std::map<std::string, std::int64_t> at;
};

HostSteps& host_steps() {
    // Built at first use, so a step can be noted however early in the program it comes.
    static HostSteps steps;
    return steps;
}

}  // namespace

void host_step(const std::string& name) {
    // The clock is read before the lock is taken, so waiting for another thread doesn't make the
    // step look later.
    const std::int64_t now = monotonic_ns();
    HostSteps& steps = host_steps();
    std::lock_guard held(steps.lock);
    // try_emplace leaves an existing entry alone, so a step reached twice keeps its first time.
    steps.at.try_emplace(name, now);
}

void report_drawn(const std::string& page_timeline) {
    // Taken first, so the time spent building the JSON isn't counted in the moment reported.
    const std::int64_t now = monotonic_ns();
    nlohmann::json timeline{{"host", nlohmann::json::object()}, {"page", nlohmann::json::object()}};
    {
        HostSteps& steps = host_steps();
        std::lock_guard held(steps.lock);
        for (const auto& [name, at] : steps.at)
            timeline["host"][name] = at;
    }
    // Parsing without exceptions gives a discarded value for bad text; an empty object replaces
    // it, so the line still holds valid JSON.
    timeline["page"] = nlohmann::json::parse(page_timeline, nullptr, false);
    if (timeline["page"].is_discarded())
        timeline["page"] = nlohmann::json::object();
    report("drawn " + std::to_string(now) + " " + timeline.dump());
}

int round_trips_asked() {
    const char* value = std::getenv("TW_BENCH_ROUND_TRIPS");
    // Text that doesn't start with a number gives 0 as well, so no round trips are run.
    return value == nullptr ? 0 : std::atoi(value);
}

namespace {

std::string trips_line(const std::vector<std::int64_t>& arrivals_ns) {
    // Each gap spans two neighbouring arrivals, so n + 1 arrivals give n gaps; dividing by 1e6
    // turns nanoseconds into milliseconds.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals_ns.size(); ++i)
        gaps.push_back(static_cast<double>(arrivals_ns[i] - arrivals_ns[i - 1]) / 1e6);
    if (gaps.empty())
        return "failed no round trips";
    std::ranges::sort(gaps);
    // Picks the nearest rank in the sorted gaps. With 5 gaps, 0.5 gives 0.5 * 4 + 0.5 = 2.5, so
    // index 2, the middle one; 0.99 gives 4.46, so index 4, the largest.
    const auto at = [&](double p) {
        const auto i = static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1) + 0.5);
        return gaps[std::min(i, gaps.size() - 1)];
    };
    char line[128];
    std::snprintf(line, sizeof line, "trips %zu %.4f %.4f", gaps.size(), at(0.5), at(0.99));
    return line;
}

}  // namespace

// Returns before the calls have been made. arrivals_ns is kept by address and read when the script
// ends, so the vector must outlive the run, and the caller's command handler fills it meanwhile.
// It should hold only this run's arrivals, as every gap in it is counted.
void calls_in_a_row(WebKitWebView* view, const char* script, int calls,
                    const std::vector<std::int64_t>& arrivals_ns) {
    // The benchmark counts what each process spends from here to the "trips" line.
    report("trips-begin now");
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "calls", g_variant_new_int32(calls));
    webkit_web_view_call_async_javascript_function(
        view, script, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                report(std::string("failed calls: ") + (error ? error->message : "?"));
                std::_Exit(1);
            }
            // Only the script's completion matters here; its result is released unread.
            g_object_unref(value);
            report(trips_line(*static_cast<const std::vector<std::int64_t>*>(data)));
        },
        const_cast<std::vector<std::int64_t>*>(&arrivals_ns));
}

}  // namespace tw::bench
