// How the move and the uninstall compare with the system's own tools, measured side by side in
// one run: a move onto another file system (copy, verify, delete) against `cp -a` then `rm -r`,
// and an uninstall against `rm -r`. Needs root for the tmpfs it mounts as the other file system.
//   tw_install_bench [files] [MiB]
#include <sys/mount.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "command/command_table.hpp"
#include "download/sha256.hpp"
#include "games/games_state.hpp"
#include "games/install/install_commands.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/silent_event_sink.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_roots.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512;
    tw::testing::TempDir dir;
    const fs::path top = dir.path();
    const fs::path other = top / "mnt/other";
    fs::create_directories(other);
    fs::create_directories(top / "home/me/Games");
    if (::mount("tmpfs", other.c_str(), "tmpfs", 0,
                ("size=" + std::to_string(mib * 3 + 64) + "m").c_str()) != 0) {
        std::fprintf(stderr, "mounting a tmpfs as the other file system needs root\n");
        return 1;
    }
    const tw::FolderRoots roots = tw::testing::tree_roots(top);
    tw::Games games(top / "installs.json");
    tw::LinuxLinkTest links;
    tw::LinuxFileOwners owners;
    tw::testing::FakeDriveTypes drives;
    tw::testing::FakeFreeSpace space(500'000'000'000);
    tw::testing::RecordingLockdown lockdown;
    tw::FolderServices folders{roots, links, owners, drives, space, lockdown};
    tw::testing::SilentEventSink events;
    double move_s = 0, copy_s = 0, uninstall_s = 0, rm_s = 0;
    {
        tw::ThreadPoolRunner runner(4, 4);
        tw::CommandTable table;
        tw::add_install_commands(table, tw::InstallServices{games, folders, runner, events,
                                                            "http://127.0.0.1:9", nullptr});
        const auto call = [&](const std::string& name, tw::Json args) {
            std::promise<tw::Answer> answered;
            table.find(name)->start(tw::Payload(std::move(args)), tw::CallContext{"main"},
                                    tw::Reply(name, [&](tw::Answer a) { answered.set_value(a); }));
            auto answer = answered.get_future().get();
            if (!answer) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), answer.error().c_str());
                std::exit(1);
            }
        };
        std::printf("game folder: %d files, %llu MiB\n", count,
                    static_cast<unsigned long long>(mib));

        // Across file systems: the move against cp -a and rm -r of an equal folder.
        const fs::path game = top / "home/me/Games/bm";
        const auto files = make_game(game, count, mib * 1024 * 1024);
        make_game(top / "home/me/Games/plain", count, mib * 1024 * 1024);
        std::system("sync");
        (void)games.installs().record("brackenmoor", game);
        games.set_chosen_folder(other / "bm");
        auto start = Clock::now();
        call("game_move", tw::Json{{"game", "brackenmoor"},
                                   {"version", "b1"},
                                   {"baseUrl", "http://127.0.0.1:9"},
                                   {"to", (other / "bm").string()},
                                   {"files", files}});
        move_s = seconds_since(start);
        copy_s = run_shell("cp -a " + quoted(top / "home/me/Games/plain") + " " +
                           quoted(other / "plain")) +
                 run_shell("rm -r " + quoted(top / "home/me/Games/plain"));

        // Uninstall against rm -r, both on the tmpfs.
        start = Clock::now();
        call("game_uninstall", tw::Json{{"game", "brackenmoor"}});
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
    ::umount2(other.c_str(), MNT_DETACH);
    return 0;
}
