// How long a launch takes against the plain work it stands for: a Cairnfall 1 install with
// thousands of runtime files, its build list served on loopback. Side by side in one run:
//   launch    game_launch's work (build list, folder scans, every check-list file hashed and
//             kept open, the process scans before the start, the start) until it answers
//   baseline  sha256sum over the same files, then the same program started directly
//   scan      one pass over /proc as the closing of other programs makes it
// Usage: tw_launch_bench [--files N] [--kib K] [--rounds R]  (N runtime files of about K KiB)
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/system_launch.hpp"
#include "download/sha256.hpp"
#include "folders/folder_roots.hpp"
#include "games/games_state.hpp"
#include "games/launch/launch_game.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tw;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string sha256_hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(std::span<const char>(bytes.data(), bytes.size()));
    return hash.hex_digest();
}

// Scans the real table but never hands out a handle: a benchmark signals nothing.
class LookOnlyTable final : public ProcessTable {
  public:
    std::vector<ProcessEntry> scan() override { return inner_.scan(); }
    std::uint32_t own_pid() override { return inner_.own_pid(); }
    ProcessOpening open(const ProcessEntry&) override { return {}; }

  private:
    ProcProcessTable inner_;
};

class ExitWaiter final : public EventSink {
  public:
    void emit(const std::string&, const Json&) override {
        std::lock_guard lock(mutex_);
        ++exits_;
        cv_.notify_all();
    }
    void emit_to(const std::string&, const std::string& e, const Json& p) override { emit(e, p); }
    void wait_for(int n) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return exits_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int exits_ = 0;
};

int run_and_wait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int files = 4000;
    int kib = 48;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--files")
            files = value;
        if (key == "--kib")
            kib = value;
        if (key == "--rounds")
            rounds = value;
    }
    testing::TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path install = home / "Tarnwick Games" / "cf1";

    // The install: the fake game as the runtime's program, the launcher script, the runtime.
    std::vector<ManifestFile> list;
    std::vector<fs::path> check_files;
    auto add = [&](const std::string& path, const std::string& bytes) {
        const fs::path full = install / path;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        list.push_back(ManifestFile{path, bytes.size(), sha256_hex(bytes)});
        check_files.push_back(full);
    };
    std::ifstream game(TW_FAKE_GAME, std::ios::binary);
    add("tarnwick/runtime/pythonw.exe",
        std::string{std::istreambuf_iterator<char>(game), std::istreambuf_iterator<char>()});
    add("tarnwick/app/cf1_launcher.py", "print('cf1')\n");
    std::mt19937_64 random(7);
    std::uint64_t total = 0;
    for (int i = 0; i < files; ++i) {
        const std::size_t size = 1024 + random() % (2 * static_cast<std::size_t>(kib) * 1024);
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        total += size;
        add("tarnwick/runtime/Lib/pkg" + std::to_string(i % 97) + "/m" + std::to_string(i) + ".pyc",
            bytes);
    }
    std::fprintf(stderr, "fixture: %zu files, %.1f MiB\n", list.size(),
                 static_cast<double>(total) / (1024 * 1024));

    testing::ScriptServer server;
    Json entries = Json::array();
    for (const ManifestFile& file : list) {
        entries.push_back(to_json(file));
    }
    server.serve_bytes("/api/games/cf1/builds/current", Json{{"files", entries}}.dump());

    Games games{home / ".local/share/bench/installs.json"};
    games.set_token(std::string("bench-token"));
    if (!games.installs().record("cf1", install)) {
        return 1;
    }
    const FolderRoots roots = folder_roots_for(home, home / ".local/share", "bench");
    LookOnlyTable processes;
    ExitWaiter events;
    ::setenv("TW_FAKE_GAME_ACTION", "exit:0", 1);
    LaunchSettings settings;
    settings.build_lookup.api_base = server.origin() + "/api";
    settings.build_lookup.token_policy = TokenPolicy{server.origin(), true};
    const testing::SystemLaunch launch(games, processes, events, roots, std::move(settings));

    double best_launch = 1e9;
    double best_baseline = 1e9;
    double best_scan = 1e9;
    std::size_t scanned = 0;
    const fs::path sums = dir.path() / "list.txt";
    {
        std::ofstream out(sums);
        for (const auto& f : check_files)
            out << f.string() << '\0';
    }
    // Warm the page cache once, so both sides read from memory.
    run_and_wait({"/bin/sh", "-c", "xargs -0 cat < \"$0\" > /dev/null", sums.string()});
    for (int round = 0; round < rounds; ++round) {
        const auto started = Clock::now();
        const auto answer =
            launch_game(launch.services(), GameLaunchArgs{"cf1", "Bench-pass_0123456789x"});
        const double took = seconds_since(started);
        if (!answer) {
            std::fprintf(stderr, "launch refused: %s\n", answer.error().c_str());
            return 1;
        }
        events.wait_for(round + 1);
        best_launch = std::min(best_launch, took);

        const auto base = Clock::now();
        run_and_wait({"/bin/sh", "-c", "xargs -0 sha256sum < \"$0\" > /dev/null", sums.string()});
        run_and_wait({(install / "tarnwick/runtime/pythonw.exe").string()});
        best_baseline = std::min(best_baseline, seconds_since(base));

        ProcProcessTable table;
        const auto scan_start = Clock::now();
        scanned = table.scan().size();
        best_scan = std::min(best_scan, seconds_since(scan_start));
    }
    std::printf("check list           %zu files, %.1f MiB\n", list.size(),
                static_cast<double>(total) / (1024 * 1024));
    std::printf("launch (best of %d)   %.3f s\n", rounds, best_launch);
    std::printf("baseline             %.3f s  (sha256sum of the list, then a direct start)\n",
                best_baseline);
    std::printf("launch / baseline    %.2f\n", best_launch / best_baseline);
    std::printf("one /proc scan       %.2f ms over %zu processes\n", best_scan * 1000, scanned);
    return 0;
}
