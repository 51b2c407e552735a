// Every operation killed with SIGKILL part-way is finished by the next call: every file verifies
// and installs.json says the right thing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "games/install/move_game.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t MiB = 1024 * 1024;

class KillTest : public InstallFixture {
  protected:
    std::mt19937 random{20261216};
    int kills = 0;

    // Starts the child with the request; its output goes to a file beside it.
    pid_t start_child(const Json& request) {
        const auto file = dir.path() / "request.json";
        std::ofstream(file) << request.dump();
        pid_t pid = ::fork();
        if (pid == 0) {
            int out =
                ::open((dir.path() / "child.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::execl(TW_INSTALL_CHILD, TW_INSTALL_CHILD, top.c_str(), file.c_str(), nullptr);
            ::_exit(127);
        }
        return pid;
    }

    Json request(const std::string& command, Json args, Json pending = nullptr,
                 Json chosen = nullptr) {
        return Json{{"command", command},
                    {"args", std::move(args)},
                    {"origin", server.origin()},
                    {"pending", pending},
                    {"chosen", chosen}};
    }

    // Kills the child once `under_way` holds, or after a random moment when none is given;
    // true when it died by the kill.
    bool run_and_kill(const Json& req, const std::function<bool()>& under_way, int max_ms = 300) {
        const pid_t child = start_child(req);
        int status = 0;
        bool ended = false;  // a child told to kill itself at a step may be gone already
        if (under_way) {
            for (int i = 0; i < 20000 && !under_way(); ++i) {
                if (::waitpid(child, &status, WNOHANG) == child) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(5, max_ms)(random)));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        const bool killed = WIFSIGNALED(status);
        kills += killed ? 1 : 0;
        return killed;
    }

    // Runs the child to its end; its answer.
    std::string run_to_end(const Json& req, int* code = nullptr) {
        const pid_t child = start_child(req);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (code != nullptr) {
            *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        auto out = read_file(dir.path() / "child.out");
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

    std::vector<ManifestFile> build(const std::string& game, const std::string& version, int seed,
                                    int small, std::size_t big) {
        const std::string program =
            game == "cf1" ? "tarnwick/runtime/pythonw.exe" : "Brackenmoor.exe";
        std::vector<ManifestFile> files{serve(program, content_of(seed, 10'000), version, game)};
        for (int i = 0; i < small; ++i) {
            files.push_back(serve("data/d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                                  content_of(seed + i + 1, 1000 + i * 37), version, game));
        }
        if (big > 0) {
            files.push_back(serve("data/big.pak", content_of(seed + 999, big), version, game));
        }
        return files;
    }
};

TEST_F(KillTest, InstallKilledWhileDownloading) {
    const std::string folder = at("home/me/Games/bm");
    const auto files = build("brackenmoor", "b1", 1, 40, 70 * MiB);
    const auto req = request("game_install", install_args("brackenmoor", folder, files));
    const auto part = fs::path(folder) / "data/big.pak.part";
    // Each run's transfers of the big file (a chunk each) stop part-way until the run is
    // killed, so every kill lands amid the download, however fast the machine is.
    const auto big = file_url("", "brackenmoor", "b1", "data/big.pak");
    server.script(big, std::vector<Answer>(3 * 4, Answer{.hold_after = 4 * MiB}));
    for (int round = 0; round < 4; ++round) {
        bool held = false;
        EXPECT_TRUE(run_and_kill(req, [&] { return held = server.waiting() > 0; })) << round;
        EXPECT_TRUE(held) << round;
        server.release_held();  // what was held goes on into the closed connections
        ASSERT_TRUE(server.wait_until_settled()) << round;
        EXPECT_TRUE(fs::exists(part)) << round;
    }
    server.forget_script(big);
    EXPECT_FALSE(recorded("brackenmoor"));
    int code = -1;
    const auto answer = run_to_end(req, &code);
    ASSERT_EQ(code, 0) << answer;
    EXPECT_TRUE(verifies(folder, files));
    EXPECT_EQ(recorded("brackenmoor"), folder);
    EXPECT_FALSE(fs::exists(part));
    std::cout << "kills: " << kills << "\n";
}

TEST_F(KillTest, StageAndApplyKilledPartWay) {
    const std::string folder = at("home/me/Games/bm");
    const auto live = build("brackenmoor", "b1", 1, 30, 0);
    ASSERT_TRUE(call("game_install", install_args("brackenmoor", folder, live)));
    auto pre = build("brackenmoor", "b2", 500, 1500, 90 * MiB);
    pre[0] = serve(live[0].path, read_file(fs::path(folder) / live[0].path), "b2", "brackenmoor");
    const Json stage_args{{"game", "brackenmoor"},
                          {"version", "b2"},
                          {"dir", folder},
                          {"files", to_json_list(pre)},
                          {"known", to_json_list(live)},
                          {"limitKbps", nullptr}};
    const auto staging = fs::path(folder) / ".tarnwick-pre/b2";
    server.set_speed_cap(60 * MiB);
    const auto stage = request("game_stage", stage_args);
    EXPECT_TRUE(run_and_kill(stage, [&] { return fs::exists(staging / "data/big.pak.part"); }));
    run_and_kill(stage, nullptr, 600);
    server.set_speed_cap(0);
    int code = -1;
    ASSERT_EQ((run_to_end(stage, &code), code), 0) << read_file(dir.path() / "child.out");
    EXPECT_TRUE(verifies(folder, live));  // staging never touches the install
    std::vector<ManifestFile> staged(pre.begin() + 1, pre.end());
    EXPECT_TRUE(verifies(staging, staged));

    const Json apply_args{
        {"game", "brackenmoor"}, {"version", "b2"}, {"dir", folder}, {"files", to_json_list(pre)}};
    const auto apply = request("game_apply_staged", apply_args);
    for (int round = 0; round < 4; ++round) {
        run_and_kill(apply, nullptr, 150);
    }
    ASSERT_EQ((run_to_end(apply, &code), code), 0) << read_file(dir.path() / "child.out");
    EXPECT_TRUE(verifies(folder, pre));
    EXPECT_FALSE(fs::exists(fs::path(folder) / ".tarnwick-pre"));
    EXPECT_EQ(recorded("brackenmoor"), folder);
    std::cout << "kills: " << kills << "\n";
}

TEST_F(KillTest, CopyMoveKilledWhileCopying) {
    const std::string folder = at("home/me/Games/bm");
    const auto files = build("brackenmoor", "b1", 7, 300, 120 * MiB);
    ASSERT_TRUE(call("game_install", install_args("brackenmoor", folder, files)));
    const fs::path other = top / "mnt/other";
    fs::create_directories(other);
    if (::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=400m") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string to = (other / "bm").string();
    const Json args{{"game", "brackenmoor"},
                    {"version", "b1"},
                    {"baseUrl", server.origin()},
                    {"to", to},
                    {"files", to_json_list(files)}};
    const auto move = request("game_move", args, nullptr, to);
    const auto hidden = other / ".bm.tarnwick-move";
    // Killed by its own count of the copy's progress, so the kill lands amid the copy.
    auto killed_copying = move;
    killed_copying["kill"] = Json{{"stage", "copying"}, {"count", 20}};
    EXPECT_TRUE(run_and_kill(killed_copying, [] { return false; }));
    EXPECT_TRUE(fs::exists(hidden / "data"));
    EXPECT_EQ(recorded("brackenmoor"), folder);
    EXPECT_FALSE(fs::exists(to));
    EXPECT_TRUE(verifies(folder, files));
    int code = -1;
    const auto answer = run_to_end(move, &code);
    EXPECT_EQ(code, 0) << answer;
    EXPECT_TRUE(verifies(to, files));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_EQ(recorded("brackenmoor"), to);
    ::umount2(other.c_str(), MNT_DETACH);
}

// A move stopped by a kill at each of its steps, on a rename within one file system and on a
// copy onto another: the next start of the launcher alone ends with one complete copy of the
// game, verified and recorded (at the target when the kill came after the record, else at the
// old folder), holding every file of the old folder that the list does not name, and nothing
// else of the move left: no hidden copy, no mark, no note, nothing at the other folder.
class MoveKillTest : public KillTest {
  protected:
    const fs::path old_folder = top / "home/me/Games/bm";
    const fs::path pristine = dir.path() / "pristine";
    const fs::path other = top / "mnt/other";
    const fs::path data = top / "home/me/.local/share/tarnwick";
    // The player's own files, which no list names.
    const std::vector<std::pair<std::string, std::string>> unlisted{
        {"saves/slot1.sav", "the player's save"}, {"mods/extra.pak", content_of(77, 300'000)}};
    std::vector<ManifestFile> files;
    bool mounted = false;

    void SetUp() override {
        KillTest::SetUp();
        files = build("brackenmoor", "b1", 7, 1500, 40 * MiB);
        ASSERT_TRUE(call("game_install", install_args("brackenmoor", old_folder, files)));
        for (const auto& [path, bytes] : unlisted) {
            write_file(old_folder / path, bytes);
        }
        fs::copy(old_folder, pristine, fs::copy_options::recursive);
        fs::create_directories(other);
        mounted = ::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=400m") == 0;
    }
    void TearDown() override {
        KillTest::TearDown();
        if (mounted) {
            ::umount2(other.c_str(), MNT_DETACH);
        }
    }

    // The game installed at the old folder again, and nothing at the target.
    void reset(const fs::path& to) {
        fs::remove_all(to);
        fs::remove_all(to.parent_path() / move_copy_name(to));
        fs::remove_all(old_folder);
        fs::copy(pristine, old_folder, fs::copy_options::recursive);
        ASSERT_TRUE(games.installs().record("brackenmoor", old_folder));
    }

    Json move(const fs::path& to, Json kill = nullptr) {
        Json req = request("game_move",
                           Json{{"game", "brackenmoor"},
                                {"version", "b1"},
                                {"baseUrl", server.origin()},
                                {"to", to.string()},
                                {"files", to_json_list(files)}},
                           nullptr, to.string());
        if (!kill.is_null()) {
            req["kill"] = std::move(kill);
        }
        return req;
    }

    // The launcher started again: its start-up job runs to its end.
    void next_start(const std::string& point) {
        int code = -1;
        const auto answer = run_to_end(request("start", nullptr), &code);
        EXPECT_EQ(code, 0) << point << ": " << answer;
    }

    std::vector<std::string> notes_left() const {
        std::vector<std::string> notes;
        for (const auto& entry : fs::directory_iterator(data)) {
            if (entry.path().filename().string().starts_with("move-note-")) {
                notes.push_back(entry.path().filename().string());
            }
        }
        return notes;
    }

    // One copy of the game, recorded at `at`, and nothing else of the move beside `at` or at
    // the other folder.
    void expect_one_copy(const fs::path& at, const fs::path& other_side, const std::string& point) {
        EXPECT_TRUE(verifies(at, files)) << point;
        EXPECT_EQ(recorded("brackenmoor"), at.string()) << point;
        for (const auto& [path, bytes] : unlisted) {
            EXPECT_EQ(read_file(at / path), bytes) << point << ": " << path;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(at / ".tarnwick-move-mark"))) << point;
        EXPECT_FALSE(fs::exists(fs::symlink_status(other_side))) << point;
        for (const auto& folder : {at, other_side}) {
            EXPECT_FALSE(
                fs::exists(fs::symlink_status(folder.parent_path() / move_copy_name(folder))))
                << point;
        }
        EXPECT_EQ(notes_left(), std::vector<std::string>{}) << point;
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(at.parent_path())) {
            beside.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(beside, std::vector<std::string>{at.filename().string()}) << point;
    }

    // After the kill: the next start alone.
    void expect_finished(const fs::path& to, const std::string& point) {
        const bool was_recorded = recorded("brackenmoor") == to.string();
        next_start(point);
        if (was_recorded) {
            expect_one_copy(to, old_folder, point);
        } else {
            expect_one_copy(old_folder, to, point);
        }
    }
};

TEST_F(MoveKillTest, KilledAtEachStepTheNextStartEndsWithOneCopy) {
    const fs::path renamed_to = top / "home/me/Other/bm";
    const fs::path copied_to = other / "bm";
    const struct Case {
        std::string point;
        fs::path to;
        Json kill;
        bool recorded;  // what the kill leaves installs.json naming
    } cases[] = {
        {"rename: before the first change", renamed_to, Json{{"step", "noted"}}, false},
        {"rename: after the rename", renamed_to, Json{{"step", "placed"}}, false},
        {"rename: amid the verify", renamed_to, Json{{"stage", "verifying"}, {"count", 60}}, false},
        {"rename: after the record", renamed_to, Json{{"step", "recorded"}}, true},
        {"copy: before the first change", copied_to, Json{{"step", "noted"}}, false},
        {"copy: amid the copy", copied_to, Json{{"stage", "copying"}, {"count", 20}}, false},
        {"copy: after the copy", copied_to, Json{{"step", "copied"}}, false},
        {"copy: amid the verify", copied_to, Json{{"stage", "verifying"}, {"count", 60}}, false},
        {"copy: between the rename and the record", copied_to, Json{{"step", "placed"}}, false},
        {"copy: after the record", copied_to, Json{{"step", "recorded"}}, true},
    };
    for (const auto& c : cases) {
        if (c.to == copied_to && !mounted) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        reset(c.to);
        EXPECT_TRUE(run_and_kill(move(c.to, c.kill), [] { return false; })) << c.point;
        EXPECT_EQ(recorded("brackenmoor"), (c.recorded ? c.to : old_folder).string()) << c.point;
        expect_finished(c.to, c.point);
    }
}

// The old folder's delete comes after the record: killed amid it (before its first removal, amid
// the files, and before the folder itself goes), the new folder is the game's, and the next
// start deletes what is left of the old one.
TEST_F(MoveKillTest, KilledWhileTheOldFolderIsDeleted) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const fs::path to = other / "bm";
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(pristine); it != fs::end(it); ++it) {
        ++entries;
    }
    // Once recorded: the old folder's entries, its mark and the folder itself.
    const long removals = static_cast<long>(entries) + 2;
    for (long at : {1L, removals / 2, removals - 1, removals}) {
        const std::string point =
            "before removal " + std::to_string(at) + " of " + std::to_string(removals);
        reset(to);
        EXPECT_TRUE(run_and_kill(move(to, Json{{"after", "recorded"}, {"removal", at}}), [] {
            return false;
        })) << point;
        EXPECT_EQ(recorded("brackenmoor"), to.string()) << point;
        EXPECT_TRUE(fs::exists(old_folder)) << point;
        expect_finished(to, point);
    }
}

// A folder that is there and has nothing but folders in it.
bool holds_no_file(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
         it.increment(ec)) {
        if (ec || !it->is_directory()) {
            return false;
        }
    }
    return !ec;
}

// Files and folders beneath the folder.
std::size_t entries_beneath(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        ++count;
    }
    return count;
}

TEST_F(KillTest, UninstallKilledWhileDeletingLeavesAFolderItRecognises) {
    const fs::path folder = top / "home/me/Games/cf1";
    const fs::path program = folder / "tarnwick/runtime/pythonw.exe";
    const auto lay_out = [&] {
        fs::remove_all(folder);
        write_file(program, "program");
        for (int i = 0; i < 600; ++i) {
            write_file(folder / ("data/d" + std::to_string(i % 20)) / ("f" + std::to_string(i)),
                       "x");
        }
        ASSERT_TRUE(games.installs().record("cf1", folder));
    };
    lay_out();
    const long beneath = static_cast<long>(entries_beneath(folder));
    // The kill comes just before the n-th removal: before the first, amid the files, before
    // the last entry beneath the folder, and before the folder itself.
    for (const long n : {1L, beneath / 2, beneath, beneath + 1}) {
        SCOPED_TRACE("killed before removal " + std::to_string(n) + " of " +
                     std::to_string(beneath + 1));
        lay_out();
        auto killed_there = request("game_uninstall", Json{{"game", "cf1"}});
        killed_there["kill"] = Json{{"removal", n}};
        ASSERT_TRUE(run_and_kill(killed_there, [] { return false; }));
        const long left = fs::exists(folder) ? static_cast<long>(entries_beneath(folder)) + 1 : 0;
        EXPECT_EQ(left, beneath + 1 - (n - 1)) << "the kill did not land where it was put";
        // The program that identifies the install goes last, and the record goes only once
        // everything beneath the folder is gone.
        EXPECT_EQ(recorded("cf1").has_value(), n <= beneath);
        if (recorded("cf1")) {
            EXPECT_EQ(recorded("cf1"), folder.string());
            EXPECT_TRUE(fs::exists(program) || holds_no_file(folder));
            int code = -1;
            const auto answer = run_to_end(request("game_uninstall", Json{{"game", "cf1"}}), &code);
            EXPECT_EQ(code, 0) << answer;
            EXPECT_FALSE(recorded("cf1"));
            EXPECT_FALSE(fs::exists(folder));
        } else {
            // Killed between the record and the folder, an empty folder is all that is left.
            EXPECT_TRUE(holds_no_file(folder));
        }
    }
}

// Killed with the folder emptied but still recorded: the next uninstall recognises the empty
// folder and finishes, so no record is left behind for a folder that is gone.
TEST_F(KillTest, UninstallKilledBeforeTheRecordGoesIsFinishedByTheNext) {
    const fs::path folder = top / "home/me/Games/cf1";
    write_file(folder / "tarnwick/runtime/pythonw.exe", "program");
    write_file(folder / "data/d0/f0", "x");
    ASSERT_TRUE(games.installs().record("cf1", folder));
    auto killed_there = request("game_uninstall", Json{{"game", "cf1"}});
    killed_there["kill"] = Json{{"step", "emptied"}};
    EXPECT_TRUE(run_and_kill(killed_there, [] { return false; }));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder / "tarnwick"));
    EXPECT_EQ(recorded("cf1"), folder.string());
    int code = -1;
    EXPECT_EQ(run_to_end(request("game_uninstall", Json{{"game", "cf1"}}), &code), "null");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(recorded("cf1"));
}

TEST_F(KillTest, DiscardKilledWhileDeleting) {
    const fs::path folder = top / "home/me/Games/bm";
    Json paths = Json::array();
    for (int i = 0; i < 6000; ++i) {
        const std::string path = "data/d" + std::to_string(i % 50) + "/f" + std::to_string(i);
        write_file(folder / path, "x");
        paths.push_back(path);
    }
    write_file(folder / "data/d1/mine.txt", "the user's");
    const Json pending{{"dir", folder.string()}, {"paths", paths}};
    const auto discard = request("game_discard_install", Json{{"game", "brackenmoor"}}, pending);
    // Each run is killed just before a removal of its own count, so each lands amid the delete.
    for (const long n : {1L, 1500L, 3000L}) {
        const auto before = entries_beneath(folder);
        auto killed_there = discard;
        killed_there["kill"] = Json{{"removal", n}};
        EXPECT_TRUE(run_and_kill(killed_there, [] { return false; })) << n;
        EXPECT_EQ(entries_beneath(folder), before - static_cast<std::size_t>(n - 1)) << n;
        EXPECT_EQ(read_file(folder / "data/d1/mine.txt"), "the user's") << n;
    }
    int code = -1;
    const auto answer = run_to_end(discard, &code);
    ASSERT_EQ(code, 0) << answer;
    EXPECT_EQ(read_file(folder / "data/d1/mine.txt"), "the user's");
    std::size_t left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        left += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(left, 1u);
    EXPECT_FALSE(fs::exists(folder / "data/d2"));
    std::cout << "kills: " << kills << "\n";
}

}  // namespace
}  // namespace tw::testing
