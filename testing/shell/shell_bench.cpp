// Benchmark of the desktop shell, printed and never asserted: time to first paint of the
// launcher's page against a trivial page in the same web context and window, the bridge's round
// trip (1,000 calls), and the memory (PSS) of the whole process tree with one window.
// Run it with run_bench.sh, which provides a private X server.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/command_builder.hpp"
#include "command/dispatcher.hpp"
#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/thread_pool_runner.hpp"
#include "webui/app_config.hpp"
#include "webui/asset_store.hpp"

namespace {

constexpr int kLoadsEach = 7;
constexpr const char* kTrivialPage = "<!doctype html><html><body><p>trivial</p></body></html>";

// Resolves in the page once it shows content: the launcher's root has rendered (or the page has
// no root) and two frames have passed. Answers the milliseconds since the navigation started.
constexpr const char* kPaintProbe = R"JS(
return await new Promise((resolve) => {
  const tick = () => {
    const root = document.getElementById('root');
    if (document.readyState !== 'loading' && (!root || root.childElementCount > 0)) {
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
    } else {
      setTimeout(tick, 1);
    }
  };
  tick();
});
)JS";

constexpr const char* kRoundTrips = R"JS(
const shell = window.__TW_SHELL__;
for (let i = 0; i <= 1000; i++) await shell.invoke('bench_echo', { i });
return 0;
)JS";

// The page's clock is coarsened to a millisecond, so the host times the calls: one call follows
// the answer of the one before, so the gap between two arrivals is one full round trip.
std::vector<std::chrono::steady_clock::time_point> arrivals;

struct Bench {
    tw::GtkShell* shell = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<std::string> plan;  // addresses to load, in order
    std::size_t next = 0;
    std::vector<double> trivial, launcher;
    bool loads_done = false;
};

Bench bench;

double percentile(std::vector<double> v, double p) {
    std::ranges::sort(v);
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

long pss_kib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// This process and every process below it (the web and network processes).
std::vector<int> process_tree() {
    std::vector<std::pair<int, int>> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        parents.emplace_back(std::stoi(name), ppid);
    }
    std::set<int> tree{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents) {
            if (tree.contains(ppid) && tree.insert(pid).second)
                grew = true;
        }
    }
    return {tree.begin(), tree.end()};
}

void report_memory_and_exit() {
    long total = 0;
    const auto tree = process_tree();
    for (int pid : tree)
        total += pss_kib(pid);
    std::printf("memory: PSS of the process tree with one window: %.1f MiB (%zu processes)\n",
                total / 1024.0, tree.size());
    std::fflush(stdout);
    std::_Exit(0);
}

void run_round_trips() {
    webkit_web_view_call_async_javascript_function(
        bench.view, kRoundTrips, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                std::printf("bridge: failed: %s\n", error != nullptr ? error->message : "?");
                std::_Exit(1);
            }
            g_object_unref(value);
            std::vector<double> times;
            for (std::size_t i = 1; i < arrivals.size(); ++i) {
                times.push_back(
                    std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1])
                        .count());
            }
            std::printf("bridge: round trip of 1000 invoke calls: median %.3f ms, p99 %.3f ms\n",
                        percentile(times, 0.5), percentile(times, 0.99));
            // Back to one window showing the launcher's page, settled, for the memory figure.
            webkit_web_view_load_uri(bench.view, "twapp://app.tarnwick.ui/index.html");
            g_timeout_add(
                2500,
                [](gpointer) -> gboolean {
                    report_memory_and_exit();
                    return G_SOURCE_REMOVE;
                },
                nullptr);
        },
        nullptr);
}

void print_paint_figures() {
    const double t = percentile(bench.trivial, 0.5), l = percentile(bench.launcher, 0.5);
    std::printf("first paint (median of %d loads after a warm-up, same window and web context):\n",
                kLoadsEach);
    std::printf("  trivial page   %8.1f ms\n  launcher page  %8.1f ms\n  ratio          %8.2f\n", t,
                l, l / t);
}

void load_next();

void on_probe(GObject* source, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, nullptr);
    const double ms = value != nullptr ? jsc_value_to_double(value) : -1;
    if (value != nullptr)
        g_object_unref(value);
    const std::string& address = bench.plan[bench.next - 1];
    if (bench.next > 2) {  // the first two loads warm the processes and caches
        (address.ends_with("trivial.html") ? bench.trivial : bench.launcher).push_back(ms);
    }
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
            load_next();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void load_next() {
    if (bench.next == bench.plan.size()) {
        bench.loads_done = true;
        print_paint_figures();
        run_round_trips();
        return;
    }
    webkit_web_view_load_uri(bench.view, bench.plan[bench.next++].c_str());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED || bench.next == 0 || bench.loads_done)
        return;
    webkit_web_view_call_async_javascript_function(view, kPaintProbe, -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_probe, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bench: no display\n");
        return 2;
    }
    const tw::AssetStore& store = tw::AssetStore::embedded();
    const tw::AppConfig config = tw::build_app_context(store);
    tw::ThreadPoolRunner tasks(2, 2);
    const auto data =
        std::filesystem::temp_directory_path() / ("tw-shell-bench-" + std::to_string(getpid()));
    tw::GtkShellOptions options{data, config.content_security_policy, config.version, false, false};
    tw::ShellPolicy allow_all{[](auto, auto) { return true; }, [](auto, auto) { return true; },
                              [](auto, auto) { return false; }, [](auto, auto) { return false; }};
    auto assets = [&store](std::string_view key) -> std::optional<std::vector<std::uint8_t>> {
        if (key == "/bench-trivial.html") {
            const std::string_view page = kTrivialPage;
            return std::vector<std::uint8_t>(page.begin(), page.end());
        }
        return store.lookup(key);
    };
    static tw::GtkShell shell(
        options, allow_all, assets,
        [](std::string_view key) { return std::string(tw::content_type_for(key)); }, tasks);

    tw::CommandTable table;
    table.add({"bench_echo", tw::RunsOn::Call,
               [](const tw::Payload& payload, const tw::CallContext&) -> tw::Answer {
                   arrivals.push_back(std::chrono::steady_clock::now());
                   return std::get<tw::Json>(payload);
               }});
    static tw::Dispatcher dispatcher(std::move(table), tasks);
    shell.set_command_handler([](const std::string& label, const std::string& command,
                                 const tw::Json& args, tw::BridgeResponder respond) {
        dispatcher.dispatch(
            command, args, tw::CallContext{label},
            [respond = std::move(respond)](tw::Answer a) { respond(std::move(a)); });
    });

    tw::WindowSpec spec;
    spec.label = "main";
    spec.address = "bench-trivial.html";
    spec.width = 1600;
    spec.height = 900;
    if (auto created = shell.create_window(spec); !created) {
        std::fprintf(stderr, "bench: %s\n", created.error().c_str());
        return 1;
    }
    bench.shell = &shell;
    bench.view = shell.web_view("main");
    for (int i = 0; i < kLoadsEach + 1; ++i) {
        bench.plan.push_back("twapp://app.tarnwick.ui/bench-trivial.html");
        bench.plan.push_back("twapp://app.tarnwick.ui/index.html");
    }
    g_signal_connect(bench.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_timeout_add(
        1500,
        [](gpointer) -> gboolean {
            load_next();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    const int code = shell.run_loop();
    std::filesystem::remove_all(data);
    return code;
}
