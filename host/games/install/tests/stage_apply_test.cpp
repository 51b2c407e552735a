// Staging a pre-release build beside the install and applying it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "folders/folder_texts.hpp"
#include "games/install/apply_staged.hpp"
#include "games/install/staging_rules.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

// Stages a pre-release build into a hidden folder inside an installed game and then applies it,
// checking at each step that the live files change only when they should. SetUp installs the live
// build and serves a second one that differs in two files. The tests then call the stage and apply
// commands in that order, tampering with the staged copy, the folders or the running job in
// between. The live and pre lists are the shared state: the argument helpers read pre when they
// are called, so a test changes the build by changing that list.
class StageApplyTest : public InstallFixture {
  protected:
    std::string folder = at("home/me/Games/cf1");
    std::vector<ManifestFile> live;
    std::vector<ManifestFile> pre;

    void SetUp() override {
        InstallFixture::SetUp();
        live = {serve("tarnwick/runtime/pythonw.exe", content_of(1, 5000)),
                serve("tarnwick/app/cf1_launcher.py", content_of(2, 3000)),
                serve("Cairnfall/_live_/Cairnfall.exe", content_of(3, 90'000))};
        ASSERT_TRUE(call("game_install", install_args("cf1", folder, live)));
        // The pre-release changes one file and adds one; the rest is the same.
        pre = {serve("tarnwick/runtime/pythonw.exe", content_of(1, 5000), "2.0-rc1"),
               serve("tarnwick/app/cf1_launcher.py", content_of(22, 3300), "2.0-rc1"),
               serve("Cairnfall/_live_/Cairnfall.exe", content_of(3, 90'000), "2.0-rc1"),
               serve("Cairnfall/new/extra.dat", content_of(4, 12'000), "2.0-rc1")};
        // Forgets the requests and events of the install above, so the tests count only what
        // staging and applying cause.
        server.clear_log();
        events.clear();
    }

    // The known list is what keeps the download small: a file that matches an entry there is not
    // fetched. Apply takes no such list and works from what is in the staging folder.
    Json stage_args(const std::string& version = "2.0-rc1") {
        return Json{{"game", "cf1"},
                    {"version", version},
                    {"dir", folder},
                    {"files", to_json_list(pre)},
                    {"known", to_json_list(live)},
                    {"limitKbps", nullptr}};
    }
    Json apply_args(const std::string& version = "2.0-rc1") {
        return Json{
            {"game", "cf1"}, {"version", version}, {"dir", folder}, {"files", to_json_list(pre)}};
    }
    // Each version has its own folder under .tarnwick-pre, so several can be staged at once.
    fs::path staging(const std::string& version = "2.0-rc1") const {
        return fs::path(folder) / ".tarnwick-pre" / version;
    }
};

TEST_F(StageApplyTest, OnlyTheDeltaIsFetchedAndApplyPutsItInPlace) {
    auto staged = call("game_stage", stage_args());
    ASSERT_TRUE(staged) << staged.error();
    // Only the changed launcher and the new extra.dat are fetched: 3300 + 12000 = 15300 bytes in
    // two requests. The other two match the known list by path, size and digest.
    EXPECT_EQ(*staged, Json(pre[1].size + pre[3].size));
    EXPECT_EQ(server.log().size(), 2u);
    for (const auto& request : server.log()) {
        EXPECT_NE(request.target.find("/games/cf1/builds/2.0-rc1/files/"), std::string::npos);
    }
    EXPECT_TRUE(verifies(folder, live));  // the installed game is untouched
    for (const auto& event : events.all()) {
        EXPECT_EQ(event.name, "stage-progress");  // no verifying reports while staging
    }

    // Staging again finds everything in place: no request, 0.
    server.clear_log();
    // The answer counts bytes fetched by this call, not bytes staged, so it is 0 the second time.
    EXPECT_EQ(*call("game_stage", stage_args()), Json(0));
    EXPECT_TRUE(server.log().empty());

    auto applied = call("game_apply_staged", apply_args());
    ASSERT_TRUE(applied) << applied.error();
    // Apply answers with the bytes it moved, here the same 15300 that were staged.
    EXPECT_EQ(*applied, Json(pre[1].size + pre[3].size));
    EXPECT_TRUE(verifies(folder, pre));
    // No other version is staged, so the parent folder goes too and not just the version's own.
    EXPECT_FALSE(fs::exists(fs::path(folder) / ".tarnwick-pre"));
    // Applying with nothing staged is a success that moves 0 bytes, so a repeated call does no
    // harm to the game.
    EXPECT_EQ(*call("game_apply_staged", apply_args()), Json(0));
}

TEST_F(StageApplyTest, AStagedFileThatNoLongerMatchesMovesNothing) {
    ASSERT_TRUE(call("game_stage", stage_args()));
    // Keeping the size the same means that only the digest can show the change. A wrong size is
    // handled differently, as the test with the short file shows.
    write_file(staging() / pre[3].path, content_of(66, pre[3].size));  // same size, other bytes
    EXPECT_EQ(error_of(call("game_apply_staged", apply_args())),
              "Cairnfall/new/extra.dat failed its integrity check; it will be downloaded again.");
    // The launcher, pre[1], was staged correctly and still did not move: one bad file holds back
    // the whole build, so the game is never left half old and half new.
    EXPECT_TRUE(verifies(folder, live));
    EXPECT_FALSE(fs::exists(fs::path(folder) / pre[3].path));
    EXPECT_FALSE(fs::exists(staging() / pre[3].path));  // fetched again by the next staging
    EXPECT_TRUE(fs::exists(staging() / pre[1].path));

    server.clear_log();
    // Only the removed file is fetched again, 12000 bytes, because the good one was kept.
    EXPECT_EQ(*call("game_stage", stage_args()), Json(pre[3].size));
    ASSERT_TRUE(call("game_apply_staged", apply_args()));
    EXPECT_TRUE(verifies(folder, pre));
}

// The hash threads of the fixture, with a step run before a chosen hash starts: the moment
// between one staged file's hash and its move, since every file is hashed before any moves.
class BeforeHashRunner final : public TaskRunner {
  public:
    // Keeps a reference to the inner runner, which therefore has to outlive this object.
    BeforeHashRunner(TaskRunner& inner, int at, std::function<void()> step)
        : inner_(inner), at_(at), step_(std::move(step)) {}
    void spawn(std::function<void()> task) override { inner_.spawn(std::move(task)); }
    void spawn_blocking(std::function<void()> work) override {
        inner_.spawn_blocking(std::move(work));
    }
    Status spawn_long(std::string name, std::function<void()> run) override {
        return inner_.spawn_long(std::move(name), std::move(run));
    }
    // Counts from 1 and runs the step on the calling thread before the hash is handed on, so the
    // step is complete when that hash starts. With at_ = 2, the first call only counts and the
    // second runs the step.
    void spawn_hash(std::function<void()> work) override {
        if (++hashes_ == at_) {
            step_();
        }
        inner_.spawn_hash(std::move(work));
    }
    void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        inner_.spawn_after(delay, std::move(task));
    }

  private:
    // Every task still runs on this runner's threads; only the moment before one hash is changed.
    TaskRunner& inner_;
    int at_;
    int hashes_ = 0;
    std::function<void()> step_;
};

// A staged file whose name is given to other bytes of the same size after it was hashed: the
// swap is caught by the name no longer being the hashed file, and nothing moves.
TEST_F(StageApplyTest, AStagedFileSwappedAfterItsHashMovesNothing) {
    ASSERT_TRUE(call("game_stage", stage_args()));
    const fs::path swapped = staging() / pre[1].path;
    const std::string other = content_of(77, pre[1].size);
    // Two files are staged, pre[1] and pre[3], so the second hash is the one for pre[3]. The step
    // before it swaps pre[1], whose turn has already passed.
    BeforeHashRunner tasks(runner, 2, [&] {
        write_file(swapped.string() + ".new", other);
        // The rename puts a different file under the name. Writing into the old file would change
        // its bytes but keep it the same file, which is not the case tested here.
        fs::rename(swapped.string() + ".new", swapped);
    });
    // The command table was built with the fixture's own runner, so the test puts together its own
    // services around the counting one and calls apply_staged directly.
    const InstallServices services{games, folders, tasks, events, server.origin(), nullptr};
    const auto applied = apply_staged(services, ApplyRequest{"cf1", "2.0-rc1", folder, pre});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(),
              "tarnwick/app/cf1_launcher.py failed its integrity check; it will be downloaded "
              "again.");
    EXPECT_TRUE(verifies(folder, live));
    EXPECT_FALSE(fs::exists(fs::path(folder) / pre[3].path));
    EXPECT_EQ(read_file(swapped), other);  // left for the next staging to fetch again
}

// A staged name that is a second name of a file outside the game is not moved into it.
TEST_F(StageApplyTest, AStagedFileWithAnotherNameElsewhereIsSkipped) {
    ASSERT_TRUE(call("game_stage", stage_args()));
    testing::TempDir elsewhere;
    const fs::path outside = elsewhere.path() / "extra.dat";
    const fs::path staged = staging() / pre[3].path;
    // Moves the staged file out and links it back, leaving one file with two names. Both steps
    // need the two temporary folders to be on the same file system.
    fs::rename(staged, outside);
    fs::create_hard_link(outside, staged);
    // The doubly named file is passed over without an error, so the answer is only the launcher's
    // 3300 bytes.
    EXPECT_EQ(*call("game_apply_staged", apply_args()), Json(pre[1].size));
    EXPECT_FALSE(fs::exists(fs::path(folder) / pre[3].path));
    EXPECT_FALSE(fs::exists(staging()));
    // The count was 2 with the staged name. Removing the staging folder drops that name, while the
    // outside file keeps its own name and its bytes.
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
    EXPECT_EQ(read_file(outside), content_of(4, 12'000));
    EXPECT_EQ(read_file(fs::path(folder) / pre[1].path), content_of(22, 3300));
}

TEST_F(StageApplyTest, TwoVersionsSideBySideAndAShortFile) {
    pre.pop_back();
    // The rc2 list still holds two entries served under rc1, but they match the known list and are
    // never requested. Only the two files served under rc2 are fetched.
    pre.push_back(serve("Cairnfall/new/extra.dat", content_of(4, 12'000), "2.0-rc2"));
    pre[1] = serve("tarnwick/app/cf1_launcher.py", content_of(22, 3300), "2.0-rc2");
    ASSERT_TRUE(call("game_stage", stage_args("2.0-rc2")));
    // Replaces the whole list, so rc1 is staged as a build of this single file of 3400 bytes.
    pre = {serve("tarnwick/app/cf1_launcher.py", content_of(23, 3400), "2.0-rc1")};
    ASSERT_TRUE(call("game_stage", stage_args("2.0-rc1")));
    // One byte short: not moved, and gone with the staging folder.
    write_file(staging() / pre[0].path, content_of(23, 3399));
    // With 3399 bytes where 3400 are listed, the file counts as not staged: the answer is 0 and
    // not an error, unlike a file of the right size with wrong bytes.
    EXPECT_EQ(*call("game_apply_staged", apply_args("2.0-rc1")), Json(0));
    EXPECT_FALSE(fs::exists(staging("2.0-rc1")));
    // Apply clears only its own version's folder, even when it moved nothing.
    EXPECT_TRUE(fs::exists(staging("2.0-rc2")));
    EXPECT_TRUE(verifies(folder, live));
}

TEST_F(StageApplyTest, RefusalsOfStageAndApply) {
    // The folder has to exist, so that the refusal is about which folder it is and not about a
    // missing one.
    fs::create_directories(top / "home/me/Games/other");
    struct Case {
        std::string command;
        Json args;
        std::string answer;
    } cases[] = {
        {"game_stage", stage_args("bad name"), "That version name cannot be used."},
        {"game_stage", stage_args(".hidden"), "That version name cannot be used."},
        {"game_apply_staged", apply_args("a/b"), "That version name cannot be used."},
        {"game_stage_pause", Json{{"game", "ow2"}}, "Unknown game."},
        {"game_apply_staged",
         Json{{"game", "cf1"},
              {"version", "v"},
              {"dir", at("home/me/Games/other")},
              {"files", Json::array()}},
         "That is not this game's install folder."},
        {"game_apply_staged",
         Json{{"game", "cf1"},
              {"version", "v"},
              {"dir", at("home/me/Games/CF1")},
              {"files", Json::array()}},
         "That is not this game's install folder."},
    };
    // None of the cases changes anything on disk, so they share one install and their order does
    // not matter.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(call(c.command, c.args)), c.answer) << c.args.dump();
    }
    // A trailing "/" is the same folder.
    auto same = apply_args();
    // CF1 in capitals was refused above as another folder, while a trailing slash is ignored.
    // Nothing is staged, so being accepted shows as 0.
    same["dir"] = folder + "/";
    EXPECT_EQ(*call("game_apply_staged", same), Json(0));
    EXPECT_EQ(*call("game_stage_pause", Json{{"game", "cf1"}}), Json(nullptr));
}

TEST_F(StageApplyTest, ASecondStageAndAnApplyWaitForTheRunningOne) {
    // Holds the transfer of extra.dat, so the staging job stays alive while the other commands are
    // tried against it.
    server.script(file_url("", "cf1", "2.0-rc1", pre[3].path), {Answer{.hold_after = 100}});
    auto running = start("game_stage", stage_args());
    // start() returns before the job is registered, so the test looks for its flag every 10 ms, up
    // to 600 times or about six seconds.
    for (int i = 0; i < 600 && !games.job_flag(stage_job_key("cf1")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(games.job_flag(stage_job_key("cf1")));
    // Another version name does not help: the job key is made from the game alone, so one game has
    // one staging job at a time. Both calls are refused at once and are not queued.
    EXPECT_EQ(error_of(call("game_stage", stage_args("other"))),
              "Pre-release content is already downloading.");
    EXPECT_EQ(error_of(call("game_apply_staged", apply_args())),
              "Pre-release content is already downloading.");
    // An update of the installed game may run beside it.
    EXPECT_TRUE(call("game_install", install_args("cf1", folder, live, true)));
    // Answers straight away; the stage itself reports "paused" through its own future further
    // down.
    EXPECT_EQ(*call("game_stage_pause", Json{{"game", "cf1"}}), Json(nullptr));
    server.release_held();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(error_of(running.get()), "paused");
    EXPECT_FALSE(games.job_flag(stage_job_key("cf1")));
}

// The staging folder and the version folder are entered without following a link.
TEST_F(StageApplyTest, AStagingFolderThatIsALinkIsRefused) {
    testing::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), fs::path(folder) / ".tarnwick-pre");
    EXPECT_EQ(error_of(call("game_stage", stage_args())), folder_texts::kLink);
    EXPECT_EQ(error_of(call("game_apply_staged", apply_args())), folder_texts::kLink);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // Removes the link and not its target, to make room for a real folder in the second half.
    fs::remove(fs::path(folder) / ".tarnwick-pre");

    fs::create_directories(fs::path(folder) / ".tarnwick-pre");
    // The bytes are exactly those of the staged launcher, so an apply that followed the link would
    // find a valid file to move.
    write_file(elsewhere.path() / pre[1].path, content_of(22, 3300));
    fs::create_directory_symlink(elsewhere.path(), staging());
    EXPECT_EQ(error_of(call("game_stage", stage_args())), folder_texts::kLink);
    EXPECT_EQ(error_of(call("game_apply_staged", apply_args())), folder_texts::kLink);
    EXPECT_TRUE(fs::exists(elsewhere.path() / pre[1].path));
    EXPECT_TRUE(verifies(folder, live));
}

TEST_F(StageApplyTest, AStagingFolderMountedFromElsewhereIsRefused) {
    testing::TempDir elsewhere;
    write_file(elsewhere.path() / pre[1].path, content_of(22, 3300));
    fs::create_directories(staging());
    if (::mount(elsewhere.path().c_str(), staging().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "bind mounts need root";
    }
    // Both answers are collected while the mount is in place and checked after the unmount, so
    // that a failed check cannot leave it behind. A bind mount is not a symbolic link, yet it has
    // to be refused with the same text.
    const auto staged = call("game_stage", stage_args());
    const auto applied = call("game_apply_staged", apply_args());
    ::umount(staging().c_str());
    EXPECT_EQ(error_of(staged), folder_texts::kLink);
    EXPECT_EQ(error_of(applied), folder_texts::kLink);
    EXPECT_TRUE(fs::exists(elsewhere.path() / pre[1].path));
    EXPECT_TRUE(verifies(folder, live));
}

TEST_F(StageApplyTest, AStageNeverMakesTheInstallFolder) {
    const std::string missing = at("home/me/Games/never");
    auto args = stage_args();
    // A game id other than the installed one, paired with a folder that does not exist.
    args["game"] = "cf1.beta";
    args["dir"] = missing;
    const auto answer = call("game_stage", args);
    // Only part of the message is matched, and the full answer is printed on failure.
    EXPECT_NE(error_of(answer).find("could not create "), std::string::npos) << error_of(answer);
    EXPECT_FALSE(fs::exists(missing));
}

// The longest accepted name has 64 characters, so 65 are refused, as are an empty name, a leading
// dot, spaces, either slash and letters outside ASCII.
TEST(StagingRules, VersionNamesAndKnownFiles) {
    const std::string name64(64, 'a');
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {name64, true},      {name64 + "a", false}, {"", false},     {".rc", false},
        {"a b", false},      {"a/b", false},        {"a\\b", false}, {"\xc3\xa9t\xc3\xa9", false},
        {"1.2+rc_3-b", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(is_stage_version_name(c.name), c.accepted) << c.name;
        // The folder helper has to refuse the same names as the name check, since the name becomes
        // part of a path.
        EXPECT_EQ(staging_folder("/g", c.name).has_value(), c.accepted) << c.name;
    }
    const std::vector<ManifestFile> files = {{"Data/A.bin", 4, "abcd"}, {"data/b.bin", 4, "ef01"}};
    // Path and digest are compared without regard to case, so data/a.BIN with ABCD covers
    // Data/A.bin with abcd and only the second file is left.
    EXPECT_EQ(skip_known_files(files, {{"data/a.BIN", 4, "ABCD"}}),
              std::vector<ManifestFile>{files[1]});
    // A size of 5 against 4 is enough to make the file unknown again, and below, a backslash in
    // the path is not taken for a slash.
    EXPECT_EQ(skip_known_files(files, {{"Data/A.bin", 5, "abcd"}}), files);
    EXPECT_EQ(skip_known_files(files, {{"Data\\A.bin", 4, "abcd"}}), files);
    EXPECT_EQ(skip_known_files(files, {}), files);
}

}  // namespace
}  // namespace tw::testing
