// Benchmark of the desktop shell, printed and never asserted. It starts the launcher and a
// minimal WebKitGTK program of the same build in turn (the minimal one twice: at WebKit's
// defaults, and painting as the launcher chooses to on this machine), each from exec, and prints:
//  - cold start: exec to the sign-in heading drawn with its font, median and p90 of 10 starts
//    each, alternating, after one warm-up start of each, and each program's start step by step
//    (the host's steps, the page's document, its "tw-start-" marks and the probe's own steps);
//  - memory: PSS of each program's whole process tree (web and network processes included) 5 s
//    after its heading was drawn, the median of several starts each with the lowest and highest:
//    one sample varies by tens of MiB with when the engine last collected its garbage;
//  - the bridge: start_play_request called from "main" 1,000 times in a row, timed on the host,
//    beside the same number of bare WebKit messages the minimal program answers at once, with
//    what each process's threads spent per call on a CPU and waiting for one.
// TW_BENCH_ONLY=bridge runs the bridge's part alone, TW_BENCH_ONLY=memory the memory's part;
// TW_BENCH_WRAP names a command that starts each program (a profiler), for a trace of where the
// instructions go; TW_BENCH_SMAPS=<folder> keeps each measured process's mappings there
// (<program>-<sample>-<process>.smaps), for what one program holds that the other does not.
// Both programs run with the environment run_bench.sh gives them, which is the product's: the
// benchmark sets nothing in it that the program does not set itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/heading_probe.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kStarts = 10;
constexpr int kMemorySamples = 5;
constexpr int kRoundTrips = 1000;
constexpr auto kDrawnWithin = 60s;
constexpr auto kSettle = 5s;

struct Program {
    std::string name;
    std::string path;
    fs::path home;                  // its own home and XDG folders, kept from one start to the next
    std::vector<std::string> vars;  // added to its environment
};

struct Started {
    pid_t pid = -1;
    int from_child = -1;
    std::int64_t exec_ns = 0;
};

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "shell bench: %s\n", text.c_str());
    std::exit(1);
}

std::vector<std::string> environment_for(const Program& p, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (name != "HOME" && !name.starts_with("XDG_") && name != "TW_BENCH_FD")
            env.emplace_back(entry);
    }
    const auto at = [&](const char* sub) { return (p.home / sub).string(); };
    env.push_back("HOME=" + p.home.string());
    env.push_back("XDG_DATA_HOME=" + at(".local/share"));
    env.push_back("XDG_CONFIG_HOME=" + at(".config"));
    env.push_back("XDG_CACHE_HOME=" + at(".cache"));
    env.push_back("XDG_RUNTIME_DIR=" + at("runtime"));
    env.push_back("TW_BENCH_FD=3");
    env.insert(env.end(), p.vars.begin(), p.vars.end());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

Started start(const Program& p, const std::vector<std::string>& extra = {}) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        die("no pipe");
    const auto env = environment_for(p, extra);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // TW_BENCH_WRAP="valgrind --tool=callgrind ..." starts each program under that command.
    std::vector<std::string> words;
    if (const char* wrap = std::getenv("TW_BENCH_WRAP")) {
        std::istringstream in(wrap);
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    words.push_back(p.path);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    // What the program prints (its pages' console) joins the log, away from the figures.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    Started s;
    s.exec_ns = tw::bench::monotonic_ns();
    const int rc = posix_spawnp(&s.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0)
        die("cannot start " + p.path + ": " + std::strerror(rc));
    s.from_child = pipe_fds[0];
    return s;
}

// The next line from the program, or nothing once `deadline` has passed or the program ended.
std::optional<std::string> read_line(const Started& s,
                                     std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd pfd{s.from_child, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char c;
        if (read(s.from_child, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

std::string expect(const Started& s, const Program& p, const std::string& key) {
    // A program under a profiler starts tens of times slower.
    const auto within = std::getenv("TW_BENCH_WRAP") != nullptr ? 20 * kDrawnWithin : kDrawnWithin;
    const auto line = read_line(s, std::chrono::steady_clock::now() + within);
    // A program that did not get there may hang: it must not outlive the benchmark.
    const auto fail = [&](const std::string& text) {
        kill(s.pid, SIGKILL);
        die(p.name + ": " + text);
    };
    if (!line)
        fail("no '" + key + "' within " + std::to_string(within.count()) + " s");
    if (!line->starts_with(key + " "))
        fail(*line);
    return line->substr(key.size() + 1);
}

// When the heading was drawn, and each step of the start the program and its page name, all in
// milliseconds from exec.
struct Drawn {
    double ms = 0;
    std::map<std::string, double> steps;
};

Drawn drawn_at(const Started& s, const Program& p) {
    const std::string line = expect(s, p, "drawn");
    const auto space = line.find(' ');
    const std::int64_t at = std::stoll(line.substr(0, space));
    const auto since_exec = [&](std::int64_t ns) {
        return static_cast<double>(ns - s.exec_ns) / 1e6;
    };
    Drawn d{since_exec(at), {}};
    const auto timeline = nlohmann::json::parse(
        space == std::string::npos ? std::string("{}") : line.substr(space + 1), nullptr, false);
    if (!timeline.is_object())
        return d;
    if (const auto host = timeline.find("host"); host != timeline.end() && host->is_object())
        for (const auto& [name, ns] : host->items())
            d.steps[name] = since_exec(ns.get<std::int64_t>());
    if (const auto page = timeline.find("page"); page != timeline.end() && page->is_object())
        for (const auto& [name, before] : page->items())
            d.steps["page: " + name] = d.ms - before.get<double>();
    return d;
}

double drawn_ms(const Started& s, const Program& p) {
    return drawn_at(s, p).ms;
}

std::vector<std::pair<pid_t, pid_t>> all_processes() {
    std::vector<std::pair<pid_t, pid_t>> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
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
        pid_t ppid = 0;
        rest >> state >> ppid;
        out.emplace_back(std::stoi(name), ppid);
    }
    return out;
}

// The program and every process below it: its web, network and sandbox helper processes.
std::set<pid_t> process_tree(pid_t root) {
    const auto parents = all_processes();
    std::set<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents) {
            if (tree.contains(ppid) && tree.insert(pid).second)
                grew = true;
        }
    }
    return tree;
}

// A process's proportional set, all of it and the part that is its own memory rather than files
// it maps (libraries, the program, fonts): what the two programs hold apart from shared code.
struct Pss {
    double all_mib = 0;
    double anon_mib = 0;
};

Pss pss_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    Pss pss;
    while (in >> key) {
        long value = 0;
        if (key == "Pss:" && in >> value)
            pss.all_mib = static_cast<double>(value) / 1024.0;
        else if (key == "Pss_Anon:" && in >> value)
            pss.anon_mib = static_cast<double>(value) / 1024.0;
        in.ignore(4096, '\n');
    }
    return pss;
}

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Ends the program and waits until its whole tree has gone, so no start overlaps the next.
void stop(Started& s) {
    const auto tree = process_tree(s.pid);
    kill(s.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    while (waitpid(s.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    for (pid_t pid : tree) {
        if (pid == s.pid)
            continue;
        const auto gone_by = std::chrono::steady_clock::now() + 10s;
        while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < gone_by)
            std::this_thread::sleep_for(20ms);
        kill(pid, SIGKILL);
    }
    close(s.from_child);
}

double percentile(std::vector<double> v, double p) {
    std::ranges::sort(v);
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

Drawn one_cold_start(const Program& p) {
    Started s = start(p);
    const Drawn d = drawn_at(s, p);
    stop(s);
    return d;
}

struct Memory {
    double mib = 0;
    // Of it the processes' own memory: the shares of mapped files depend on which other
    // programs on the machine map the same libraries, the own memory does not.
    double anon_mib = 0;
    std::size_t processes = 0;
    // By kind of process: the program itself, its web and network processes, any helper.
    std::map<std::string, Pss> by_kind;
};

void keep_mappings(const Program& p, int sample, pid_t pid, const std::string& kind) {
    const char* folder = std::getenv("TW_BENCH_SMAPS");
    if (folder == nullptr)
        return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream out(std::string(folder) + "/" + p.name + "-" + std::to_string(sample) + "-" +
                      kind + ".smaps");
    out << in.rdbuf();
}

Memory settled_memory(const Program& p, int sample) {
    Started s = start(p);
    drawn_ms(s, p);
    std::this_thread::sleep_for(kSettle);
    Memory m;
    for (pid_t pid : process_tree(s.pid)) {
        const std::string kind = pid == s.pid ? std::string("program") : process_name(pid);
        keep_mappings(p, sample, pid, kind);
        const Pss pss = pss_of(pid);
        m.mib += pss.all_mib;
        m.anon_mib += pss.anon_mib;
        ++m.processes;
        Pss& of_kind = m.by_kind[kind];
        of_kind.all_mib += pss.all_mib;
        of_kind.anon_mib += pss.anon_mib;
    }
    stop(s);
    return m;
}

constexpr const char* kCheckAsked = "host: the start-up update check asked";
constexpr const char* kCheckAnswered = "host: the start-up update check answered";

// A step's time in each start that reached it.
std::vector<double> step_times(const std::vector<Drawn>& starts, const std::string& step) {
    std::vector<double> ms;
    for (const Drawn& d : starts)
        if (const auto it = d.steps.find(step); it != d.steps.end())
            ms.push_back(it->second);
    return ms;
}

// Each step's median from exec, in the order of those medians, ending with the heading drawn.
void print_timeline(const char* program, const std::vector<Drawn>& starts) {
    std::set<std::string> names;
    for (const Drawn& d : starts)
        for (const auto& [name, _] : d.steps)
            names.insert(name);
    std::vector<std::pair<double, std::string>> steps;
    for (const auto& name : names)
        steps.emplace_back(percentile(step_times(starts, name), 0.5), name);
    std::ranges::sort(steps);
    std::vector<double> drawn;
    for (const Drawn& d : starts)
        drawn.push_back(d.ms);
    std::printf("  %s, its start step by step (medians from exec):\n", program);
    double before = 0;
    for (const auto& [ms, name] : steps) {
        std::printf("    %8.1f ms  %+7.1f  %s\n", ms, ms - before, name.c_str());
        before = ms;
    }
    const double end = percentile(drawn, 0.5);
    std::printf("    %8.1f ms  %+7.1f  the heading drawn\n", end, end - before);
}

// The sample whose total is the median, so its processes' figures add up to the total shown.
Memory median_memory(std::vector<Memory> samples) {
    std::ranges::sort(samples, {}, &Memory::mib);
    return samples[samples.size() / 2];
}

void print_memory_by_kind(const Memory& minimal, const Memory& launcher) {
    std::set<std::string> kinds;
    for (const auto* m : {&minimal, &launcher})
        for (const auto& [kind, _] : m->by_kind)
            kinds.insert(kind);
    std::printf("  by process, PSS (of it the process's own memory, not mapped files):\n");
    for (const auto& kind : kinds) {
        const auto at = [&](const Memory& m) {
            const auto it = m.by_kind.find(kind);
            return it == m.by_kind.end() ? Pss{} : it->second;
        };
        const Pss a = at(minimal), b = at(launcher);
        std::printf(
            "    %-22s minimal %6.1f MiB (%6.1f)   launcher %6.1f MiB (%6.1f)   %+6.1f MiB\n",
            kind.c_str(), a.all_mib, a.anon_mib, b.all_mib, b.anon_mib, b.all_mib - a.all_mib);
    }
}

// Time on a CPU and time waiting for one, as the scheduler counts them, in ns.
struct Sched {
    std::int64_t cpu_ns = 0;
    std::int64_t wait_ns = 0;
};

// Each thread of a program's tree by the part a round trip passes through: the main thread and
// the other threads, of the program and of each kind of process below it.
struct ThreadSched {
    std::string part;
    Sched sched;
};
using Threads = std::map<pid_t, ThreadSched>;

Threads threads_of(pid_t root) {
    Threads threads;
    for (pid_t pid : process_tree(root)) {
        const std::string kind = pid == root ? std::string("program") : process_name(pid);
        std::error_code ec;
        for (const auto& task :
             fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
            std::ifstream in(task.path() / "schedstat");
            Sched s;
            if (!(in >> s.cpu_ns >> s.wait_ns))
                continue;
            const pid_t tid = std::stoi(task.path().filename().string());
            threads[tid] = {kind + (tid == pid ? ", main thread" : ", other threads"), s};
        }
    }
    return threads;
}

using SchedByPart = std::map<std::string, Sched>;

// What each part spent between the two looks: a thread that began in between counts whole; one
// that ended in between is left out.
SchedByPart spent_between(const Threads& before, const Threads& after) {
    SchedByPart parts;
    for (const auto& [tid, thread] : after) {
        Sched spent = thread.sched;
        if (const auto it = before.find(tid); it != before.end()) {
            spent.cpu_ns -= it->second.sched.cpu_ns;
            spent.wait_ns -= it->second.sched.wait_ns;
        }
        parts[thread.part].cpu_ns += spent.cpu_ns;
        parts[thread.part].wait_ns += spent.wait_ns;
    }
    return parts;
}

struct Trips {
    std::size_t calls = 0;
    double median_ms = 0;
    double p99_ms = 0;
    double wall_ms = 0;  // from the first call's start to the last answer, as the bench saw it
    SchedByPart spent;   // over the calls
};

Trips round_trips(const Program& p) {
    Started s = start(p, {"TW_BENCH_ROUND_TRIPS=" + std::to_string(kRoundTrips)});
    drawn_ms(s, p);
    expect(s, p, "trips-begin");
    const auto begun = std::chrono::steady_clock::now();
    const Threads before = threads_of(s.pid);
    std::istringstream in(expect(s, p, "trips"));
    const Threads after = threads_of(s.pid);
    Trips t;
    t.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    in >> t.calls >> t.median_ms >> t.p99_ms;
    t.spent = spent_between(before, after);
    stop(s);
    return t;
}

// Where a round trip's time goes, per call: each part's time on a CPU and waiting for one.
// What no part accounts for is time every part spent asleep, waiting for another to answer or
// to be woken.
void print_trip_parts(const Trips& minimal, const Trips& launcher) {
    std::set<std::string> parts;
    for (const auto* t : {&minimal, &launcher})
        for (const auto& [part, _] : t->spent)
            parts.insert(part);
    const auto per_call_us = [](const Trips& t, std::int64_t ns) {
        return static_cast<double>(ns) / 1e3 /
               static_cast<double>(std::max<std::size_t>(t.calls, 1));
    };
    std::printf(
        "  per call, the mean of the run, us on a CPU (waiting for one), the scheduler's count:\n");
    std::printf("    %-32s %17s %19s\n", "", "minimal", "launcher");
    for (const auto& part : parts) {
        const auto at = [&](const Trips& t) {
            const auto it = t.spent.find(part);
            return it == t.spent.end() ? Sched{} : it->second;
        };
        const Sched a = at(minimal), b = at(launcher);
        std::printf("    %-32s %7.1f (%7.1f)   %7.1f (%7.1f)\n", part.c_str(),
                    per_call_us(minimal, a.cpu_ns), per_call_us(minimal, a.wait_ns),
                    per_call_us(launcher, b.cpu_ns), per_call_us(launcher, b.wait_ns));
    }
    const auto wall_us = [](const Trips& t) {
        return t.wall_ms * 1e3 / static_cast<double>(std::max<std::size_t>(t.calls, 1));
    };
    std::printf("    %-32s %7.1f             %7.1f\n", "the whole call (wall clock)",
                wall_us(minimal), wall_us(launcher));
}

void print_bridge(const Program& minimal, const Program& launcher) {
    const Trips mt = round_trips(minimal), lt = round_trips(launcher);
    std::printf(
        "bridge, %d calls in a row from the page, each after the answer before, the host's "
        "clock:\n",
        kRoundTrips);
    std::printf("                        median        p99\n");
    std::printf(
        "  WebKit's message     %8.3f ms %8.3f ms  (answered at once, the minimal program)\n",
        mt.median_ms, mt.p99_ms);
    std::printf(
        "  start_play_request   %8.3f ms %8.3f ms  (\"main\", the real policy and command)\n",
        lt.median_ms, lt.p99_ms);
    std::printf("  launcher/minimal     %8.2f    %8.2f\n", lt.median_ms / mt.median_ms,
                lt.p99_ms / mt.p99_ms);
    print_trip_parts(mt, lt);
}

Program program(const char* name, const char* path, const fs::path& base,
                std::vector<std::string> vars = {}) {
    Program p{name, path, base / name, std::move(vars)};
    fs::create_directories(p.home / "runtime");
    fs::permissions(p.home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    return p;
}

void print_cold_starts(const Program& minimal, const Program& painting, const Program& launcher) {
    // The first start of each fills the system's file cache and the programs' data folders.
    one_cold_start(minimal);
    one_cold_start(painting);
    one_cold_start(launcher);
    std::vector<Drawn> minimal_starts, painting_starts, launcher_starts;
    for (int i = 0; i < kStarts; ++i) {
        minimal_starts.push_back(one_cold_start(minimal));
        painting_starts.push_back(one_cold_start(painting));
        launcher_starts.push_back(one_cold_start(launcher));
    }
    const auto times = [](const std::vector<Drawn>& starts) {
        std::vector<double> ms;
        for (const Drawn& d : starts)
            ms.push_back(d.ms);
        return ms;
    };
    const auto minimal_ms = times(minimal_starts), launcher_ms = times(launcher_starts);
    const auto painting_ms = times(painting_starts);
    const double m50 = percentile(minimal_ms, 0.5), m90 = percentile(minimal_ms, 0.9);
    const double p50 = percentile(painting_ms, 0.5), p90 = percentile(painting_ms, 0.9);
    const double l50 = percentile(launcher_ms, 0.5), l90 = percentile(launcher_ms, 0.9);
    std::printf(
        "cold start, exec to the sign-in heading drawn with its font (%d starts each, "
        "alternating, after one warm-up start each):\n",
        kStarts);
    std::printf("                        median        p90\n");
    std::printf("  minimal WebKitGTK  %8.1f ms %8.1f ms\n", m50, m90);
    std::printf("  launcher           %8.1f ms %8.1f ms\n", l50, l90);
    std::printf("  launcher/minimal   %8.2f    %8.2f\n", l50 / m50, l90 / m90);
    std::printf(
        "  minimal, painting as the launcher does here %8.1f ms %8.1f ms; launcher/it %.2f %.2f\n",
        p50, p90, l50 / p50, l90 / p90);
    const auto check_asked = step_times(launcher_starts, kCheckAsked);
    const auto check_answered = step_times(launcher_starts, kCheckAnswered);
    if (!check_asked.empty() && check_asked.size() == check_answered.size()) {
        std::vector<double> check_ms;
        for (std::size_t i = 0; i < check_asked.size(); ++i)
            check_ms.push_back(check_answered[i] - check_asked[i]);
        const double c50 = percentile(check_ms, 0.5);
        // The gap to the minimal program painting as the launcher does: the like-for-like one.
        const double gap = l50 - p50;
        char share[48] = "no gap";
        if (gap > 0)
            std::snprintf(share, sizeof share, "%.0f %% of the gap", 100.0 * c50 / gap);
        std::printf(
            "  the start-up update check, which comes before the sign-in screen: asked %.1f ms "
            "after exec, answered by the host %.1f ms later (medians), %s\n",
            percentile(check_asked, 0.5), c50, share);
    }
    print_timeline("minimal WebKitGTK", minimal_starts);
    print_timeline("launcher", launcher_starts);
}

void print_memory(const Program& minimal, const Program& painting, const Program& launcher) {
    std::vector<Memory> minimal_memory, painting_memory, launcher_memory;
    for (int i = 0; i < kMemorySamples; ++i) {
        minimal_memory.push_back(settled_memory(minimal, i));
        painting_memory.push_back(settled_memory(painting, i));
        launcher_memory.push_back(settled_memory(launcher, i));
    }
    const Memory mm = median_memory(minimal_memory), lm = median_memory(launcher_memory);
    const Memory pm = median_memory(painting_memory);
    std::printf(
        "memory, PSS of the whole process tree %lld s after the heading was drawn (median of %d "
        "starts each, alternating; lowest and highest):\n",
        static_cast<long long>(kSettle.count()), kMemorySamples);
    const auto spread = [](const std::vector<Memory>& samples) {
        std::vector<double> mib;
        for (const Memory& m : samples)
            mib.push_back(m.mib);
        return std::pair{*std::ranges::min_element(mib), *std::ranges::max_element(mib)};
    };
    const auto [m_low, m_high] = spread(minimal_memory);
    const auto [l_low, l_high] = spread(launcher_memory);
    std::printf("  minimal WebKitGTK  %8.1f MiB (%zu processes)  %.1f-%.1f\n", mm.mib, mm.processes,
                m_low, m_high);
    std::printf("  launcher           %8.1f MiB (%zu processes)  %.1f-%.1f\n", lm.mib, lm.processes,
                l_low, l_high);
    std::printf(
        "  launcher/minimal   %8.2f   (own memory, not mapped files: %.1f / %.1f MiB, %.2f)\n",
        lm.mib / mm.mib, lm.anon_mib, mm.anon_mib, lm.anon_mib / mm.anon_mib);
    const auto [p_low, p_high] = spread(painting_memory);
    std::printf(
        "  minimal, painting as the launcher does here %8.1f MiB (%.1f-%.1f); launcher/it %.2f "
        "(own memory %.1f MiB, %.2f)\n",
        pm.mib, p_low, p_high, lm.mib / pm.mib, pm.anon_mib, lm.anon_mib / pm.anon_mib);
    print_memory_by_kind(mm, lm);
    std::printf("  beside the minimal program painting as the launcher does:\n");
    print_memory_by_kind(pm, lm);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* work = std::getenv("TW_BENCH_WORK");
    if (work == nullptr)
        die("TW_BENCH_WORK is not set: run run_bench.sh");
    const Program minimal = program("minimal", TW_BENCH_MINIMAL, work);
    // The launcher chooses how its views paint (no compositing without a GPU); the minimal
    // program at WebKit's defaults stays the yardstick, and beside it the same program painting
    // as the launcher does shows what the launcher adds on top of that choice.
    const Program painting =
        program("minimal-painting", TW_BENCH_MINIMAL, work, {"TW_BENCH_PAINT=as-launcher"});
    const Program launcher = program("launcher", TW_BENCH_LAUNCHER, work);
    const char* only = std::getenv("TW_BENCH_ONLY");
    if (only != nullptr && std::string_view(only) == "bridge") {
        print_bridge(minimal, launcher);
        return 0;
    }

    const std::string_view part = only != nullptr ? only : "";
    if (part.empty())
        print_cold_starts(minimal, painting, launcher);
    print_memory(minimal, painting, launcher);
    if (part.empty())
        print_bridge(minimal, launcher);
}
