// Installing, updating, repairing and verifying over loopback with real files.
#include <gtest/gtest.h>

#include "folders/folder_texts.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/stray_files.hpp"

#include <sys/mount.h>
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

class InstallTest : public InstallFixture {
  protected:
    std::string folder = at("home/me/Games/cf1");

    // A cf1-shaped build: the launcher's runtime and app, the game, one file above the size
    // that is fetched in chunks.
    std::vector<ManifestFile> cf1_build(const std::string& build, std::uint64_t seed) {
        return {
            serve("tarnwick/runtime/pythonw.exe", content_of(seed + 1, 20'000), build),
            serve("tarnwick/app/cf1_launcher.py", content_of(seed + 2, 3'000), build),
            serve("Cairnfall/_live_/Cairnfall.exe", content_of(seed + 3, 700'000), build),
            serve("Cairnfall/data/big.pak", content_of(seed + 4, 64 * MiB + 4321), build),
            serve("Cairnfall/empty.txt", "", build),
        };
    }
};

TEST_F(InstallTest, InstallThenVerifyThenUpdateAgainstTheFileServer) {
    const auto build = cf1_build("b1", 10);
    auto installed = call("game_install", install_args("cf1", folder, build));
    ASSERT_TRUE(installed) << installed.error();
    std::uint64_t all = 0;
    for (const auto& file : build) {
        all += file.size;
    }
    EXPECT_EQ(*installed, Json(all));
    EXPECT_TRUE(verifies(folder, build));
    EXPECT_EQ(recorded("cf1"), folder);
    EXPECT_FALSE(games.pending_of("cf1"));
    EXPECT_FALSE(games.job_flag("cf1"));

    // A verify of the complete install fetches nothing and answers 0.
    server.clear_log();
    auto verified = call("game_install", install_args("cf1", folder, build, true));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, Json(0));
    EXPECT_TRUE(server.log().empty());

    // Update: two files change, one goes; a stray in a checked folder and the obsolete launcher
    // of earlier builds go too, a stray elsewhere stays.
    write_file(fs::path(folder) / "tarnwick/app/left-over.py", "old");
    write_file(fs::path(folder) / "tarnwick/CF1 Launcher.exe", "old launcher");
    write_file(fs::path(folder) / "Cairnfall/screenshots/mine.png", "keep");
    auto next = build;
    next[1] = serve("tarnwick/app/cf1_launcher.py", content_of(99, 3'100), "b2");
    next[2] = serve("Cairnfall/_live_/Cairnfall.exe", content_of(98, 710'000), "b2");
    next.pop_back();
    for (std::size_t i : {0u, 3u}) {
        serve(next[i].path, read_file(fs::path(folder) / next[i].path), "b2");
    }
    server.clear_log();
    auto updated = call("game_install", install_args("cf1", folder, next, false, "b2"));
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(*updated, Json(next[1].size + next[2].size));
    EXPECT_EQ(server.log().size(), 2u);  // only the two changed files
    EXPECT_TRUE(verifies(folder, next));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "tarnwick/app/left-over.py"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "tarnwick/CF1 Launcher.exe"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Cairnfall/screenshots/mine.png"));
    // A file the new build no longer lists outside the checked folders is not the launcher's to
    // remove.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Cairnfall/empty.txt"));
}

TEST_F(InstallTest, VerifyingReportsAfterEachGoodFileAndNoneForBadOnes) {
    std::vector<ManifestFile> build;
    for (int i = 0; i < 4; ++i) {
        build.push_back(serve("tarnwick/app/f" + std::to_string(i), content_of(i, 1000 + i)));
    }
    ASSERT_TRUE(call("game_install", install_args("cf1", folder, build)));
    write_file(fs::path(folder) / build[1].path, content_of(77, build[1].size));  // same size
    write_file(fs::path(folder) / build[2].path, "short");
    events.clear();
    auto verified = call("game_install", install_args("cf1", folder, build, true));
    ASSERT_TRUE(verified);
    EXPECT_EQ(*verified, Json(build[1].size + build[2].size));
    // A report after files 0 and 3; none after file 1 (a hash that differs) or file 2 (a length
    // that differs). On a slow machine a hash that takes long also reports while it runs, with
    // what it has read so far added: never past the next good file's end.
    const std::uint64_t total = build[0].size + build[1].size + build[2].size + build[3].size;
    const std::uint64_t after_first = build[0].size;
    const std::uint64_t after_last = build[0].size + build[3].size;
    std::vector<std::uint64_t> done;
    for (const auto& event : events.stage("verifying")) {
        EXPECT_EQ(event["total"], total);
        EXPECT_EQ(event["speed"], 0.0);
        done.push_back(event["done"].get<std::uint64_t>());
    }
    ASSERT_FALSE(done.empty());
    EXPECT_NE(std::ranges::find(done, after_first), done.end());
    EXPECT_EQ(done.back(), after_last);
    EXPECT_EQ(std::ranges::find(done, build[0].size + build[1].size), done.end());
    EXPECT_TRUE(std::ranges::is_sorted(done));
    EXPECT_TRUE(events.stage("downloading").empty());

    // Verifying a folder that is not there makes it as an install would, with the owner checks
    // and the lock-down of the games root, and records nothing.
    const std::string fresh = at("home/me/Tarnwick Games/beta");
    EXPECT_EQ(*call("game_install", install_args("cf1.beta", fresh, build, true)), Json(total));
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(lockdown.locked().back(), top / "home/me/Tarnwick Games");
    EXPECT_FALSE(recorded("cf1.beta"));
    EXPECT_FALSE(games.pending_of("cf1.beta"));
}

// A hash that takes long reports every JOB_POLL while it runs. The hash is held back by keeping
// every thread it could run on busy, so the test does not depend on the machine's speed.
TEST_F(InstallTest, ALongHashReportsWhileItRuns) {
    const auto file = serve("tarnwick/app/big.py", content_of(5, 2 * MiB));
    ASSERT_TRUE(call("game_install", install_args("cf1", folder, {file})));
    events.clear();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 2; ++i) {
        runner.spawn_blocking([released] { released.wait(); });
        runner.spawn_hash([released] { released.wait(); });
    }
    // Held until it has reported while it waits, however long that takes to come.
    std::promise<void> reported;
    std::once_flag once;
    events.on_event = [&](const SeenEvent& event) {
        if (event.name == "install-progress" && event.payload["stage"] == "verifying" &&
            event.payload["done"] == 0u) {
            std::call_once(once, [&] { reported.set_value(); });
        }
    };
    auto verifying = start("game_install", install_args("cf1", folder, {file}, true));
    const bool waited =
        reported.get_future().wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(waited) << "no report while the hash was held";
    ASSERT_EQ(verifying.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_TRUE(verifying.get());
    const auto seen = events.stage("verifying");
    ASSERT_GE(seen.size(), 2u);
    std::size_t waiting = 0;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        // Ticks while the hash waits read 0; one while it reads counts what it has read.
        waiting += seen[i]["done"] == 0u ? 1 : 0;
        EXPECT_LE(seen[i]["done"].get<std::uint64_t>(), file.size);
        EXPECT_EQ(seen[i]["total"], file.size);
    }
    EXPECT_GE(waiting, 1u);
    EXPECT_EQ(seen.back()["done"], file.size);
    std::cout << "verifying events while one hash was held: " << seen.size() - 1 << "\n";
}

TEST_F(InstallTest, RefusalsAndWhatEachLeaves) {
    const auto file = serve("Brackenmoor.exe", content_of(1, 100), "b1", "brackenmoor");
    const std::string bm = at("home/me/Games/bm");
    struct Case {
        Json args;
        std::string answer;
    } cases[] = {
        {install_args("nope", bm, {file}), "Unknown game."},
        {install_args("brackenmoor", "relative/bm", {file}),
         "Only a folder on a drive in this PC can be used (no network paths)."},
        {install_args("brackenmoor", at("usr/bm"), {file}),
         std::string(folder_texts::kSystemFolder)},
        {install_args("brackenmoor", bm, {}),
         "This build lists no files, so nothing was installed."},
        {install_args("brackenmoor", bm, {ManifestFile{"../x", 1, "00"}}),
         "unsafe path in manifest: ../x"},
    };
    fs::create_directories(top / "usr");
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(call("game_install", c.args)), c.answer) << c.args.dump();
    }
    // Only the unsafe list got as far as the folder: its first install is pending now.
    EXPECT_FALSE(recorded("brackenmoor"));
    ASSERT_TRUE(games.pending_of("brackenmoor"));
    EXPECT_FALSE(games.job_flag("brackenmoor"));

    // An empty list may still be verified: nothing to fetch.
    EXPECT_EQ(*call("game_install", install_args("brackenmoor", bm, {}, true)), Json(0));
    // A missing required key, and one of the wrong type, stop before the body.
    auto args = install_args("brackenmoor", bm, {file});
    args.erase("baseUrl");
    EXPECT_EQ(error_of(call("game_install", args)),
              "invalid args `baseUrl` for command `game_install`: command game_install missing "
              "required key baseUrl");
}

TEST_F(InstallTest, PauseAnswersPausedAndTheNextCallResumes) {
    const auto big = serve("Cairnfall/data/big.pak", content_of(3, 80 * MiB));
    // One of its transfers stops part-way until the pause has been answered, so the pause
    // meets the download under way however fast the rest arrives.
    server.script(file_url("", "cf1", "b1", big.path), {Answer{.hold_after = 4 * MiB}});
    auto running = start("game_install", install_args("cf1", folder, {big}));
    const bool under_way = server.wait_until_waiting(1);
    EXPECT_TRUE(games.pause_job("cf1"));
    ASSERT_EQ(running.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    server.release_held();
    ASSERT_TRUE(under_way);
    EXPECT_EQ(error_of(running.get()), "paused");
    EXPECT_FALSE(recorded("cf1"));
    EXPECT_TRUE(games.pending_of("cf1"));
    auto resumed = call("game_install", install_args("cf1", folder, {big}));
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_TRUE(verifies(folder, {big}));
    EXPECT_EQ(recorded("cf1"), folder);
}

// The clean-up after an install removes strays without ever reaching outside the folder.
TEST_F(InstallTest, StraysBehindLinksAndMountsStay) {
    TempDir outside;
    write_file(outside.path() / "precious.txt", "keep");
    write_file(outside.path() / "app/inner.py", "keep");
    const auto build =
        std::vector<ManifestFile>{serve("tarnwick/runtime/pythonw.exe", content_of(1, 100)),
                                  serve("tarnwick/app/cf1_launcher.py", content_of(2, 100))};
    ASSERT_TRUE(call("game_install", install_args("cf1", folder, build)));
    const fs::path root(folder);
    fs::create_symlink(outside.path() / "precious.txt", root / "tarnwick/app/file-link");
    fs::create_directory_symlink(outside.path() / "app", root / "tarnwick/app/dir-link");
    fs::create_directories(root / "tarnwick/app/sub");
    write_file(root / "tarnwick/app/sub/stray.py", "stray");
    const fs::path mounted = root / "tarnwick/runtime/mounted";
    fs::create_directories(mounted);
    const bool bound =
        ::mount(outside.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
    auto again = call("game_install", install_args("cf1", folder, build));
    if (bound) {
        ::umount(mounted.c_str());
    }
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tarnwick/app/file-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tarnwick/app/dir-link")));
    EXPECT_FALSE(fs::exists(root / "tarnwick/app/sub/stray.py"));
    EXPECT_TRUE(fs::is_directory(root / "tarnwick/app/sub"));  // a folder stays
    EXPECT_EQ(read_file(outside.path() / "precious.txt"), "keep");
    EXPECT_EQ(read_file(outside.path() / "app/inner.py"), "keep");
    EXPECT_TRUE(verifies(folder, build));

    // A stray named through a linked folder is not reached.
    fs::create_directory_symlink(outside.path(), root / "tarnwick/app/linked");
    remove_stray_file(root, "tarnwick/app/linked/precious.txt");
    remove_stray_file(root, "../outside");
    EXPECT_EQ(read_file(outside.path() / "precious.txt"), "keep");
}

TEST(ObsoleteFiles, OnlyTheExactIdAndAnUnlistedPath) {
    const ObsoleteFile row = OBSOLETE_FILES[0];
    EXPECT_TRUE(is_obsolete_file(row, "cf1", {"tarnwick/runtime/pythonw.exe"}));
    EXPECT_TRUE(is_obsolete_file(row, "cf1", {}));
    EXPECT_FALSE(is_obsolete_file(row, "cf1", {"TARNWICK/cf1 launcher.EXE"}));
    EXPECT_FALSE(is_obsolete_file(row, "cf1.beta", {}));
    EXPECT_FALSE(is_obsolete_file(row, "CF1", {}));
}

TEST_F(InstallTest, LimitsBecomeBytesPerSecond) {
    EXPECT_EQ(rate_of(std::nullopt), 0u);
    EXPECT_EQ(rate_of(0), 0u);
    EXPECT_EQ(rate_of(100), 102'400u);
    EXPECT_EQ(rate_of(20'000'000), 10'000'000ULL * 1024);
}

}  // namespace
}  // namespace tw::testing
