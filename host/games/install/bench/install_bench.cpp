// How the move and the uninstall compare with the system's own tools, measured side by side in
// one run: a move onto another file system (copy, verify, delete) against `cp -a` then `rm -r`,
// and an uninstall against `rm -r`. Needs root for the tmpfs it mounts as the other file system.
//   tw_install_bench [files] [MiB]
// With --disk, what the move's flush to the disk costs: moves of about 84 MiB and 1 GiB between
// two ext4 file systems in image files on the machine's disk (in `folder`, /var/tmp unless told),
// step by step, against `cp -a` then `sync -f` of the target then `rm -r`. Needs root.
//   tw_install_bench --disk [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command/command_table.hpp"
#include "download/sha256.hpp"
#include "games/games_state.hpp"
#include "games/install/bench/ext4_image.hpp"
#include "games/install/install_commands.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/scoped_tmpfs.hpp"
#include "testing/silent_event_sink.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_roots.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What stops the run; its text is printed, and every folder and mount made is undone on the way
// out.
struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A game folder of `count` files adding up to about `bytes`; its file list.
tw::Json make_game(const fs::path& folder, int count, std::uint64_t bytes) {
    tw::Json files = tw::Json::array();
    std::vector<char> block(1024 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::uint64_t each = bytes / static_cast<std::uint64_t>(count);
    for (int i = 0; i < count; ++i) {
        const std::string path =
            i == 0 ? std::string("Brackenmoor.exe")
                   : "data/d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".pak";
        fs::create_directories((folder / path).parent_path());
        std::ofstream out(folder / path, std::ios::binary);
        tw::Sha256 hash;
        const std::uint64_t size = each / 2 + (static_cast<std::uint64_t>(i) * 7919) % each;
        block[0] = static_cast<char>(i);
        for (std::uint64_t written = 0; written < size;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
            out.write(block.data(), static_cast<std::streamsize>(n));
            hash.update(std::span<const char>(block.data(), n));
            written += n;
        }
        files.push_back(tw::Json{{"path", path}, {"size", size}, {"sha256", hash.hex_digest()}});
    }
    return files;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        throw Failed("failed: " + command);
    }
    return seconds_since(start);
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// When the running command passed each of its steps, and the page cache's unwritten data as
// the verify ended.
class StepClock {
  public:
    void reached(std::string_view step) {
        const auto dirty = step == "verified" ? tw::bench::dirty_bytes() : 0;
        const std::lock_guard hold(lock_);
        seen_.emplace_back(std::string(step), Clock::now());
        if (step == "verified") {
            dirty_before_flush_ = dirty;
        }
    }
    void clear() {
        const std::lock_guard hold(lock_);
        seen_.clear();
    }
    Clock::time_point at(std::string_view step) const {
        const std::lock_guard hold(lock_);
        for (const auto& [name, when] : seen_) {
            if (name == step) {
                return when;
            }
        }
        throw Failed("the move never reached \"" + std::string(step) + "\"");
    }
    std::uint64_t dirty_before_flush() const {
        const std::lock_guard hold(lock_);
        return dirty_before_flush_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, Clock::time_point>> seen_;
    std::uint64_t dirty_before_flush_ = 0;
};

// The install commands over a tree standing for the machine, with the real file system below.
class Bench {
  public:
    Bench(const fs::path& top, StepClock* steps)
        : roots_(tw::testing::tree_roots(top)),
          games_(top / "installs.json"),
          folders_{roots_, links_, owners_, drives_, space_, lockdown_} {
        tw::InstallServices services{games_, folders_, runner_, events_, "http://127.0.0.1:9",
                                     nullptr};
        if (steps != nullptr) {
            services.step_reached = [steps](std::string_view step) { steps->reached(step); };
        }
        tw::add_install_commands(table_, services);
    }

    tw::Games& games() { return games_; }

    void call(const std::string& name, tw::Json args) {
        std::promise<tw::Answer> answered;
        table_.find(name)->start(tw::Payload(std::move(args)), tw::CallContext{"main"},
                                 tw::Reply(name, [&](tw::Answer a) { answered.set_value(a); }));
        auto answer = answered.get_future().get();
        if (!answer) {
            throw Failed(name + ": " + answer.error());
        }
    }

    void move(const fs::path& to, const tw::Json& files) {
        games_.set_chosen_folder(to);
        call("game_move", tw::Json{{"game", "brackenmoor"},
                                   {"version", "b1"},
                                   {"baseUrl", "http://127.0.0.1:9"},
                                   {"to", to.string()},
                                   {"files", files}});
    }

  private:
    tw::FolderRoots roots_;
    tw::Games games_;
    tw::LinuxLinkTest links_;
    tw::LinuxFileOwners owners_;
    tw::testing::FakeDriveTypes drives_;
    tw::testing::FakeFreeSpace space_{500'000'000'000};
    tw::testing::RecordingLockdown lockdown_;
    tw::FolderServices folders_;
    tw::testing::SilentEventSink events_;
    tw::ThreadPoolRunner runner_{4, 4};  // after what its tasks use, so its threads end first
    tw::CommandTable table_;
};

int tmpfs_bench(int count, std::uint64_t mib) {
    tw::testing::TempDir dir;
    const fs::path top = dir.path();
    const fs::path other = top / "mnt/other";
    fs::create_directories(other);
    fs::create_directories(top / "home/me/Games");
    const tw::testing::ScopedTmpfs mounted(other, std::to_string(mib * 3 + 64) + "m");
    if (!mounted.mounted()) {
        throw Failed(mounted.refusal());
    }
    double move_s = 0, copy_s = 0, uninstall_s = 0, rm_s = 0;
    {
        Bench bench(top, nullptr);
        std::printf("game folder: %d files, %llu MiB\n", count,
                    static_cast<unsigned long long>(mib));

        // Across file systems: the move against cp -a and rm -r of an equal folder.
        const fs::path game = top / "home/me/Games/bm";
        const auto files = make_game(game, count, mib * 1024 * 1024);
        make_game(top / "home/me/Games/plain", count, mib * 1024 * 1024);
        std::system("sync");
        (void)bench.games().installs().record("brackenmoor", game);
        auto start = Clock::now();
        bench.move(other / "bm", files);
        move_s = seconds_since(start);
        copy_s = run_shell("cp -a " + quoted(top / "home/me/Games/plain") + " " +
                           quoted(other / "plain")) +
                 run_shell("rm -r " + quoted(top / "home/me/Games/plain"));

        // Uninstall against rm -r, both on the tmpfs.
        start = Clock::now();
        bench.call("game_uninstall", tw::Json{{"game", "brackenmoor"}});
        uninstall_s = seconds_since(start);
        rm_s = run_shell("rm -r " + quoted(other / "plain"));
    }
    std::printf("move onto another file system (copy, verify, delete): %.3f s\n", move_s);
    std::printf("cp -a then rm -r:                                      %.3f s\n", copy_s);
    std::printf("ratio move / (cp -a + rm -r):                          %.2f\n", move_s / copy_s);
    std::printf("uninstall:                                             %.3f s\n", uninstall_s);
    std::printf("rm -r:                                                 %.3f s\n", rm_s);
    std::printf("ratio uninstall / rm -r:                               %.2f\n",
                uninstall_s / rm_s);
    return 0;
}

struct DiskGame {
    int files;
    std::uint64_t mib;
};

// The sizes the disk part moves: a small game and a large one, of the default's file density.
constexpr DiskGame kDiskGames[] = {{500, 84}, {6000, 1024}};
constexpr std::uint64_t kImageMib = 2 * 1024 + 768;  // both copies of the large game, and room

double mib_of(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void print_share(const char* what, double seconds, double whole) {
    std::printf("    %-34s %8.3f s %6.1f%%\n", what, seconds, 100.0 * seconds / whole);
}

// How much was left to write as a flush began, over the whole machine (the run syncs before each
// part, so it is nearly all the part's own), and the rate it was written at.
void print_unwritten(const char* flush, std::uint64_t dirty, double seconds) {
    std::printf("    (unwritten in the page cache as %s began: %.0f MiB, %.0f MiB/s)\n", flush,
                mib_of(dirty), mib_of(dirty) / seconds);
}

// One game moved between the two disks' file systems with its steps timed, then an equal folder
// copied by cp -a, flushed by sync -f and removed by rm -r. Each starts with nothing unwritten
// of the one before.
void disk_round(Bench& bench, StepClock& steps, const fs::path& home, const fs::path& other,
                DiskGame size) {
    const fs::path game = home / "bm";
    const fs::path plain = home / "plain";
    const auto files = make_game(game, size.files, size.mib * 1024 * 1024);
    make_game(plain, size.files, size.mib * 1024 * 1024);
    (void)bench.games().installs().record("brackenmoor", game);
    run_shell("sync");

    steps.clear();
    const auto start = Clock::now();
    bench.move(other / "bm", files);
    const auto end = Clock::now();
    const auto span = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    const double whole = span(start, end);
    const double flush = span(steps.at("verified"), steps.at("placed"));
    const double copied = span(steps.at("noted"), steps.at("copied"));
    const std::uint64_t dirty_at_flush = steps.dirty_before_flush();

    run_shell("sync");
    const double cp = run_shell("cp -a " + quoted(plain) + " " + quoted(other / "plain"));
    const std::uint64_t dirty_at_sync = tw::bench::dirty_bytes();
    const double sync = run_shell("sync -f " + quoted(other));
    const double rm = run_shell("rm -r " + quoted(plain));
    const double tools = cp + sync + rm;

    std::printf("\ngame folder: %d files, %llu MiB, moved onto the other disk file system\n",
                size.files, static_cast<unsigned long long>(size.mib));
    std::printf("  the move, step by step\n");
    print_share("note and mark", span(start, steps.at("noted")), whole);
    print_share("copy", copied, whole);
    print_share("verify", span(steps.at("copied"), steps.at("verified")), whole);
    print_share("flush to the disk (and rename)", flush, whole);
    print_share("record", span(steps.at("placed"), steps.at("recorded")), whole);
    print_share("old folder deleted", span(steps.at("recorded"), end), whole);
    print_share("whole move", whole, whole);
    print_unwritten("the flush", dirty_at_flush, flush);
    std::printf("  the same copy by the system's tools\n");
    print_share("cp -a", cp, tools);
    print_share("sync -f (syncfs of the target)", sync, tools);
    print_share("rm -r", rm, tools);
    print_share("cp -a + sync -f + rm -r", tools, tools);
    print_unwritten("sync -f", dirty_at_sync, sync);
    std::printf("  flush's share of the move: %.1f%%   sync -f's share of the tools: %.1f%%\n",
                100.0 * flush / whole, 100.0 * sync / tools);
    std::printf("  ratio flush / sync -f: %.2f   ratio move / (cp -a + sync -f + rm -r): %.2f\n",
                flush / sync, whole / tools);
    // What the system writes back on its own while a copy runs is not written by the flush after
    // it: the durable copy as a whole is what compares.
    std::printf("  ratio (copy + flush) / (cp -a + sync -f): %.2f\n",
                (copied + flush) / (cp + sync));

    bench.call("game_uninstall", tw::Json{{"game", "brackenmoor"}});
    run_shell("rm -r " + quoted(other / "plain"));
}

int disk_bench(const fs::path& folder) {
    // Before any thread, so every mount below is the bench's alone and goes with it.
    if (auto own = tw::bench::own_mount_namespace(); !own) {
        throw Failed(own.error());
    }
    auto disk = tw::bench::disk_behind(folder);
    if (!disk) {
        throw Failed(disk.error());
    }
    const std::uint64_t needed = 2 * (2 * kDiskGames[1].mib + 256) * 1024 * 1024;
    if (tw::bench::free_bytes(folder) < needed) {
        throw Failed("the images need about " + std::to_string(needed >> 30) + " GiB free in " +
                     folder.string());
    }
    tw::testing::TempDir dir;
    const fs::path top = dir.path();
    const fs::path home = top / "home/me/Games";
    const fs::path other = top / "mnt/other";
    fs::create_directories(home);
    fs::create_directories(other);
    auto home_disk = tw::bench::Ext4Image::mount(folder, home, kImageMib);
    if (!home_disk) {
        throw Failed(home_disk.error());
    }
    auto other_disk = tw::bench::Ext4Image::mount(folder, other, kImageMib);
    if (!other_disk) {
        throw Failed(other_disk.error());
    }
    std::printf("two ext4 file systems in image files in %s (%s), loop devices %s and %s%s\n",
                folder.c_str(), disk->c_str(), home_disk->device().c_str(),
                other_disk->device().c_str(),
                home_disk->direct_io() && other_disk->direct_io() ? " with direct I/O"
                                                                  : " through the page cache");
    const auto setting = [](const char* name) {
        std::ifstream in(std::string("/proc/sys/vm/") + name);
        std::string value;
        in >> value;
        return value;
    };
    std::printf(
        "writeback: dirty_background_ratio %s, dirty_ratio %s, dirty_expire_centisecs %s, "
        "dirty_writeback_centisecs %s\n",
        setting("dirty_background_ratio").c_str(), setting("dirty_ratio").c_str(),
        setting("dirty_expire_centisecs").c_str(), setting("dirty_writeback_centisecs").c_str());
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    loadavg >> load;
    std::printf("load: %s on %u cores\n", load.c_str(), std::thread::hardware_concurrency());
    StepClock steps;
    Bench bench(top, &steps);
    for (const DiskGame size : kDiskGames) {
        disk_round(bench, steps, home, other, size);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "--disk") == 0) {
            return disk_bench(argc > 2 ? fs::path(argv[2]) : fs::path("/var/tmp"));
        }
        const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
        const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512;
        return tmpfs_bench(count, mib);
    } catch (const std::exception& failed) {
        std::fprintf(stderr, "%s\n", failed.what());
        return 1;
    }
}
