// Moving a game within one file system and onto another.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "common/os_error.hpp"
#include "folders/folder_texts.hpp"
#include "games/install/move_game.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

class MoveTest : public InstallFixture {
  protected:
    std::string old_folder = at("home/me/Games/bm");
    std::vector<ManifestFile> build;
    fs::path other_fs;  // a tmpfs the test mounts, when it may
    bool mounted = false;

    void SetUp() override {
        InstallFixture::SetUp();
        build = {serve("Brackenmoor.exe", content_of(1, 3 * MiB + 5), "b1", "brackenmoor"),
                 serve("data/a/one.pak", content_of(2, 2 * MiB), "b1", "brackenmoor"),
                 serve("data/two.pak", content_of(3, 7000), "b1", "brackenmoor")};
        auto installed = call("game_install", install_args("brackenmoor", old_folder, build));
        ASSERT_TRUE(installed) << installed.error();
        fs::permissions(fs::path(old_folder) / "Brackenmoor.exe", fs::perms(0750));
        other_fs = top / "mnt/other";
        fs::create_directories(other_fs);
        mounted = ::mount("tmpfs", other_fs.c_str(), "tmpfs", 0, "size=256m") == 0;
        events.clear();
        server.clear_log();
    }
    void TearDown() override {
        InstallFixture::TearDown();
        if (mounted) {
            ::umount2(other_fs.c_str(), MNT_DETACH);
        }
    }

    Json move_args(const std::string& to) {
        return Json{{"game", "brackenmoor"},
                    {"version", "b1"},
                    {"baseUrl", server.origin()},
                    {"to", to},
                    {"files", to_json_list(build)}};
    }
    CallAnswer move_to(const std::string& to, const std::string& chosen = "") {
        games.set_chosen_folder(fs::path(chosen.empty() ? to : chosen));
        return call("game_move", move_args(to));
    }
};

TEST_F(MoveTest, WithinOneFileSystemByRename) {
    const std::string to = at("home/me/Other/bm");
    auto moved = move_to(to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, Json(nullptr));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_TRUE(events.stage("copying").empty());
    const auto verifying = events.stage("verifying");
    ASSERT_GE(verifying.size(), build.size());  // one per file, and more for a slow hash
    std::uint64_t total = 0;
    for (const auto& file : build) {
        total += file.size;
    }
    EXPECT_EQ(verifying.back()["done"], total);
    EXPECT_TRUE(server.log().empty());
    EXPECT_FALSE(games.job_flag("brackenmoor"));
}

TEST_F(MoveTest, OntoAnotherFileSystemByCopy) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    fs::create_directory_symlink(top / "home/me/Games", fs::path(old_folder) / "data/linked");
    write_file(fs::path(old_folder) / "notes.txt", "the user's");
    const std::string to = (other_fs / "games/bm").string();
    std::uint64_t size = 0;
    for (const auto& file : build) {
        size += file.size;
    }
    auto moved = move_to(to, (other_fs / "games").string());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(to, build));
    EXPECT_EQ(fs::status(fs::path(to) / "Brackenmoor.exe").permissions(), fs::perms(0750));
    EXPECT_EQ(read_file(fs::path(to) / "notes.txt"), "the user's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(to) / "data/linked")));  // not copied
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_TRUE(fs::exists(top / "home/me/Games"));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_TRUE(server.log().empty());
    // One event per block up to the copy's total, which the last one reaches.
    const auto copying = events.stage("copying");
    const std::uint64_t total = size + std::string("the user's").size();
    ASSERT_GE(copying.size(), 6u);
    EXPECT_EQ(copying.back()["done"], total);
    for (const auto& event : copying) {
        EXPECT_EQ(event["total"], total);
        EXPECT_LE(event["done"].get<std::uint64_t>(), total);
    }
}

TEST_F(MoveTest, ACopyKilledPartWayIsFinishedByTheNextMove) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    // What a copy killed part-way leaves: the hidden sibling only, one file cut short.
    write_file(other_fs / "games/.bm.tarnwick-move/Brackenmoor.exe", "half");
    const std::string to = (other_fs / "games/bm").string();
    ASSERT_TRUE(move_to(to));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_TRUE(server.log().empty());
}

// A copy whose verify fails keeps both folders with the record naming the old one; the next
// move finishes that copy, fetching only what was bad, where it used to refuse a full folder.
TEST_F(MoveTest, ACopyWhoseVerifyFailedIsFinishedByTheNextMove) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    fs::remove(fs::path(old_folder) / "data/two.pak");
    server.script(file_url("", "brackenmoor", "b1", "data/two.pak"), {Answer{.status = 404}});
    const std::string to = (other_fs / "games/bm").string();
    EXPECT_EQ(error_of(move_to(to)),
              "This build is no longer available. Check for updates. The old folder was kept.");
    EXPECT_EQ(recorded("brackenmoor"), old_folder);
    EXPECT_TRUE(fs::exists(fs::path(old_folder) / "Brackenmoor.exe"));
    EXPECT_FALSE(fs::exists(to));

    server.clear_log();
    auto moved = move_to(to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(to, build));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    ASSERT_EQ(server.log().size(), 1u);
    EXPECT_NE(server.log()[0].target.find("data/two.pak"), std::string::npos);
}

// The same state from a rename: the recorded folder is gone and the game is at the target.
TEST_F(MoveTest, AGameRenamedButNotRecordedIsRecordedByTheNextMove) {
    const std::string to = at("home/me/Other/bm");
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(old_folder, to);
    auto moved = move_to(to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(to, build));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_FALSE(fs::exists(old_folder));
}

TEST_F(MoveTest, AFailedRepairAfterARenamePutsTheGameBack) {
    fs::remove(fs::path(old_folder) / "data/two.pak");
    server.script(file_url("", "brackenmoor", "b1", "data/two.pak"),
                  {Answer{.status = 404}, Answer{.status = 404}, Answer{.status = 404}});
    const std::string to = at("home/me/Other/bm");
    const auto answer = move_to(to);
    EXPECT_EQ(error_of(answer),
              "This build is no longer available. Check for updates. The old "
              "folder was kept.");
    EXPECT_TRUE(fs::exists(fs::path(old_folder) / "Brackenmoor.exe"));
    EXPECT_FALSE(fs::exists(to));
    EXPECT_EQ(recorded("brackenmoor"), old_folder);
}

TEST_F(MoveTest, PausedDuringTheCopyKeepsItForTheNextMove) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    events.on_event = [this](const SeenEvent& event) {
        if (event.payload["stage"] == "copying") {
            games.pause_job("brackenmoor");
        }
    };
    const std::string to = (other_fs / "games/bm").string();
    EXPECT_EQ(error_of(move_to(to)), "paused");
    events.on_event = nullptr;
    EXPECT_EQ(events.stage("copying").size(), 1u);  // the next block saw the pause
    EXPECT_FALSE(fs::exists(to));
    EXPECT_TRUE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_TRUE(verifies(old_folder, build));
    EXPECT_EQ(recorded("brackenmoor"), old_folder);

    ASSERT_TRUE(move_to(to));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_EQ(recorded("brackenmoor"), to);
}

TEST_F(MoveTest, RefusalsAndTheChosenFolder) {
    fs::create_directories(top / "home/me/Other/full");
    write_file(top / "home/me/Other/full/x", "x");
    fs::create_directories(top / "home/me/Other/empty");
    struct Case {
        std::string to;
        std::string chosen;
        std::string answer;
    } cases[] = {
        {at("home/me/Other/a/b/bm"), at("home/me/Other"),
         "That folder was not the one you chose. Choose the new folder again."},
        {at("home/me/Other/full"), at("home/me/Other/full"),
         "The new folder is not empty. Choose an empty folder, or use Locate for a folder that "
         "already holds the game. The old folder was kept."},
        {old_folder + "/inner", old_folder + "/inner",
         "The new folder cannot be inside the old one, or the other way round. The old folder "
         "was kept."},
        {at("home/me/Games"), at("home/me/Games"),
         "The new folder cannot be inside the old one, or the other way round. The old folder "
         "was kept."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(move_to(c.to, c.chosen)), c.answer) << c.to;
        EXPECT_EQ(error_of(call("game_move", move_args(c.to))), "Choose the new folder again.");
        EXPECT_TRUE(verifies(old_folder, build));
    }
    EXPECT_EQ(error_of(call("game_move", Json{{"game", "cf1"},
                                              {"version", "b"},
                                              {"baseUrl", "x"},
                                              {"to", at("home/me/x")},
                                              {"files", Json::array()}})),
              "This game is not installed on this PC.");

    // One level below the chosen folder is accepted; an existing empty folder is made again.
    auto moved = move_to(at("home/me/Other/empty"), at("home/me/Other"));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(at("home/me/Other/empty"), build));
}

TEST_F(MoveTest, FreeSpaceCountsOnlyOnAnotherFileSystem) {
    space.set(1000);
    EXPECT_TRUE(move_to(at("home/me/Other/bm")));  // a rename needs no room
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    EXPECT_EQ(error_of(move_to((other_fs / "bm").string())),
              "There is not enough free space on that drive for the game.");
    EXPECT_EQ(recorded("brackenmoor"), at("home/me/Other/bm"));
}

TEST_F(MoveTest, TheOldFolderAsALinkIsNotMoved) {
    testing::TempDir real;
    fs::rename(old_folder, real.path() / "bm");
    fs::create_directory_symlink(real.path() / "bm", old_folder);
    EXPECT_EQ(error_of(move_to(at("home/me/Other/bm"))),
              "The game's current folder is a link, so Tarnwick will not move it.");
    EXPECT_TRUE(verifies(real.path() / "bm", build));
}

// The old folder cannot go (a mount inside it): the move is done and recorded, and the user is
// told where the old files are.
TEST_F(MoveTest, AnOldFolderThatCannotBeRemovedLeavesTheMoveDone) {
    if (!mounted) {
        GTEST_SKIP() << "mounting needs root";
    }
    testing::TempDir kept;
    write_file(kept.path() / "precious.txt", "keep");
    const fs::path inner = fs::path(old_folder) / "data/mounted";
    fs::create_directories(inner);
    ASSERT_EQ(::mount(kept.path().c_str(), inner.c_str(), nullptr, MS_BIND, nullptr), 0)
        << last_os_error_text();
    const std::string to = (other_fs / "bm").string();
    const auto moved = move_to(to);
    ::umount(inner.c_str());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_TRUE(fs::exists(kept.path() / "precious.txt"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "The game moved, but the old folder was not removed (Could not delete the game "
              "folder: a folder in it is mounted from another place. Close the game and try "
              "again.) You can delete it yourself: " +
                  old_folder);
}

TEST(MoveRules, IsInsideComparesExactly) {
    EXPECT_TRUE(is_inside("/g/Games", "/g/Games"));
    EXPECT_TRUE(is_inside("/g/Games/", "/g/Games/bm"));
    EXPECT_FALSE(is_inside("/g/Games", "/g/Games/a/bm"));
    EXPECT_FALSE(is_inside("/g/games", "/g/Games/bm"));
    EXPECT_EQ(move_copy_name("/g/Games/bm"), ".bm.tarnwick-move");
}

}  // namespace
}  // namespace tw::testing
