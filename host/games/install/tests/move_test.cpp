// Moving a game within one file system and onto another.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <future>

#include "common/os_error.hpp"
#include "folders/folder_texts.hpp"
#include "games/install/move_game.hpp"
#include "games/install/move_mark.hpp"
#include "games/install/move_note.hpp"
#include "platform/linux/statvfs_free_space.hpp"
#include "support/install_fixture.hpp"
#include "testing/scoped_tmpfs.hpp"

namespace tw::testing {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

class MoveTest : public InstallFixture {
  protected:
    std::string old_folder = at("home/me/Games/bm");
    std::vector<ManifestFile> build;
    fs::path other_fs;  // a tmpfs the test mounts, when it may
    std::optional<ScopedTmpfs> other_mount;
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
        mounted = other_mount.emplace(other_fs, "256m").mounted();
        events.clear();
        server.clear_log();
    }
    void TearDown() override {
        InstallFixture::TearDown();
        other_mount.reset();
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

    fs::path note_file() const {
        return top / "home/me/.local/share/tarnwick/move-note-brackenmoor.json";
    }

    const std::string token = "00112233445566778899aabbccddeeff";

    // The note a move writes before its first change, as that move would have left it.
    void note_move(const fs::path& from, const fs::path& to, bool copy) {
        ASSERT_TRUE(
            write_move_note(note_file(), MoveNote{"brackenmoor", token, from, to, copy, false}));
    }
    // The mark that move puts into a folder it may take for its own.
    void mark(const fs::path& folder, MarkRole role) {
        auto handle = FolderHandle::open(folder);
        ASSERT_TRUE(handle) << folder;
        ASSERT_TRUE(write_move_mark(*handle, folder, role, token));
    }
    static bool marked(const fs::path& folder) {
        return fs::exists(fs::symlink_status(folder / kMoveMarkName));
    }

    // The player's own files in the recorded folder, which no list names.
    void add_players_files() {
        write_file(fs::path(old_folder) / "saves/slot1.sav", "slot one");
        write_file(fs::path(old_folder) / "mods/extra.pak", content_of(9, 5000));
    }
    ::testing::AssertionResult keeps_players_files(const fs::path& folder) {
        if (read_file(folder / "saves/slot1.sav") != "slot one" ||
            read_file(folder / "mods/extra.pak") != content_of(9, 5000)) {
            return ::testing::AssertionFailure() << "the player's files are not all in " << folder;
        }
        return ::testing::AssertionSuccess();
    }

    // What the launcher's start-up runs, as it runs it.
    void finish_at_start() {
        InstallServices services{
            games, folders, runner, events, server.origin(), [this](const std::string& text) {
                std::lock_guard lock(notices_mutex);
                notices.push_back(text);
            }};
        finish_interrupted_moves(services);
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

// A copy under way leaves the hidden folder with one file cut short, its mark, and the note that
// names it: the next move to that folder in the same run goes on with it. The same folder without
// the note's mark is not the launcher's: the move neither enters it nor removes it, and says so.
TEST_F(MoveTest, ACopyUnderWayIsGoneOnWithOnlyWhenItHoldsTheNotesMark) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const fs::path hidden = other_fs / "games/.bm.tarnwick-move";
    const std::string to = (other_fs / "games/bm").string();
    add_players_files();

    write_file(hidden / "saves/slot1.sav", "another save of the player's");
    for (bool noted : {false, true}) {
        if (noted) {
            note_move(old_folder, to, true);  // what a reused inode number looked like
            mark(old_folder, MarkRole::Old);
        }
        EXPECT_EQ(error_of(move_to(to)),
                  hidden.string() +
                      " is in the way of the move, and Tarnwick did not make it. If you do not "
                      "need what is in it, delete that folder, then try again. The old folder was "
                      "kept.")
            << noted;
        EXPECT_EQ(read_file(hidden / "saves/slot1.sav"), "another save of the player's");
        EXPECT_FALSE(marked(hidden));
        EXPECT_FALSE(fs::exists(to));
        EXPECT_FALSE(fs::exists(note_file()));
        EXPECT_FALSE(marked(old_folder));
        EXPECT_TRUE(verifies(old_folder, build));
        EXPECT_TRUE(keeps_players_files(old_folder));
        EXPECT_EQ(recorded("brackenmoor"), old_folder);
    }

    fs::remove_all(hidden);
    write_file(hidden / "Brackenmoor.exe", "half");
    note_move(old_folder, to, true);
    mark(old_folder, MarkRole::Old);
    mark(hidden, MarkRole::Copy);
    ASSERT_TRUE(move_to(to));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_TRUE(keeps_players_files(to));
    EXPECT_FALSE(marked(to));
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_FALSE(fs::exists(note_file()));
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_TRUE(server.log().empty());
}

// A hidden folder that an earlier move left with its copy's mark, though no note names it any
// more, is the launcher's: it goes, and the move copies anew.
TEST_F(MoveTest, AMarkedCopyNoNoteNamesIsRemovedBeforeTheCopy) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const fs::path hidden = other_fs / "games/.bm.tarnwick-move";
    write_file(hidden / "data/two.pak", "stale");
    mark(hidden, MarkRole::Copy);
    const std::string to = (other_fs / "games/bm").string();
    ASSERT_TRUE(move_to(to));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_FALSE(marked(to));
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
    EXPECT_TRUE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_TRUE(fs::exists(note_file()));

    server.clear_log();
    auto moved = move_to(to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(to, build));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_FALSE(fs::exists(note_file()));
    ASSERT_EQ(server.log().size(), 1u);
    EXPECT_NE(server.log()[0].target.find("data/two.pak"), std::string::npos);
}

// The same state from a rename: the recorded folder is gone and the game is at the target. It is
// the launcher's only when it holds the note's mark of the old folder; the player's own rename is
// no move of the launcher's, and nothing changes.
TEST_F(MoveTest, AGameRenamedButNotRecordedIsRecordedByTheNextMoveOnlyWhenItHoldsTheMark) {
    const std::string to = at("home/me/Other/bm");
    fs::create_directories(fs::path(to).parent_path());
    add_players_files();
    fs::rename(old_folder, to);
    EXPECT_EQ(error_of(move_to(to)),
              "The game's current folder does not exist. The old folder was kept.");
    EXPECT_TRUE(verifies(to, build));
    EXPECT_EQ(recorded("brackenmoor"), old_folder);

    fs::rename(to, old_folder);
    note_move(old_folder, to, false);
    mark(old_folder, MarkRole::Old);
    fs::rename(old_folder, to);
    auto moved = move_to(to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(verifies(to, build));
    EXPECT_TRUE(keeps_players_files(to));
    EXPECT_FALSE(marked(to));
    EXPECT_EQ(recorded("brackenmoor"), to);
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_FALSE(fs::exists(note_file()));
}

// The player's own second copy of the game at the target, beside the recorded folder that holds
// their saves and mods: on one file system (a rename) and onto another (a copy), the move refuses
// and neither folder changes.
TEST_F(MoveTest, APlayersSecondCopyAtTheTargetIsRefusedAndNothingChanges) {
    add_players_files();
    struct Case {
        std::string path;
        fs::path to;
    } cases[] = {{"rename", top / "home/me/Other/bm"}, {"copy", other_fs / "games/bm"}};
    for (const auto& c : cases) {
        if (c.path == "copy" && !mounted) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        for (const auto& file : build) {
            fs::create_directories((c.to / file.path).parent_path());
            fs::copy_file(fs::path(old_folder) / file.path, c.to / file.path);
        }
        write_file(c.to / "saves/slot9.sav", "the second copy's own save");
        EXPECT_EQ(error_of(move_to(c.to.string())),
                  "The new folder is not empty. Choose an empty folder, or use Locate for a folder "
                  "that already holds the game. The old folder was kept.")
            << c.path;
        EXPECT_TRUE(verifies(old_folder, build)) << c.path;
        EXPECT_TRUE(keeps_players_files(old_folder)) << c.path;
        EXPECT_TRUE(verifies(c.to, build)) << c.path;
        EXPECT_EQ(read_file(c.to / "saves/slot9.sav"), "the second copy's own save") << c.path;
        EXPECT_FALSE(fs::exists(c.to / "saves/slot1.sav")) << c.path;
        EXPECT_FALSE(fs::exists(c.to.parent_path() / move_copy_name(c.to))) << c.path;
        EXPECT_EQ(recorded("brackenmoor"), old_folder) << c.path;
        EXPECT_FALSE(fs::exists(note_file())) << c.path;
        EXPECT_TRUE(server.log().empty()) << c.path;
    }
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

// Pausing during the copy answers "paused" and leaves no new folder; no hidden one
// either, and no note. The next move copies anew.
TEST_F(MoveTest, PausedDuringTheCopyLeavesNoCopy) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    add_players_files();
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
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_FALSE(fs::exists(note_file()));
    EXPECT_TRUE(verifies(old_folder, build));
    EXPECT_TRUE(keeps_players_files(old_folder));
    EXPECT_EQ(recorded("brackenmoor"), old_folder);

    ASSERT_TRUE(move_to(to));
    EXPECT_TRUE(verifies(to, build));
    EXPECT_TRUE(keeps_players_files(to));
    EXPECT_FALSE(fs::exists(other_fs / "games/.bm.tarnwick-move"));
    EXPECT_FALSE(fs::exists(note_file()));
    EXPECT_EQ(recorded("brackenmoor"), to);
}

// Paused after the copy, in its verify and repair, the copy and its note stay: the next move of
// the game to the same folder goes on with them, and a move elsewhere or an uninstall removes
// them first. A file is missing, so the pause is seen before its download at the latest.
TEST_F(MoveTest, PausedAfterTheCopyKeepsItForTheNextMoveThereOnly) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string to = (other_fs / "games/bm").string();
    const fs::path hidden = other_fs / "games/.bm.tarnwick-move";
    const std::string elsewhere = at("home/me/Other/bm");
    const struct Case {
        std::string next;
        std::function<CallAnswer()> run;
        std::optional<std::string> recorded_at;  // where the game ends up recorded
    } cases[] = {
        {"the same folder", [&] { return move_to(to); }, to},
        {"another folder", [&] { return move_to(elsewhere); }, elsewhere},
        {"uninstall",
         [&] {
             return call("game_uninstall", Json{{"game", "brackenmoor"}});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(call("game_install", install_args("brackenmoor", old_folder, build)));
        add_players_files();
        fs::remove(fs::path(old_folder) / "data/two.pak");
        events.on_event = [this](const SeenEvent& event) {
            if (event.payload["stage"] == "verifying") {
                games.pause_job("brackenmoor");
            }
        };
        EXPECT_EQ(error_of(move_to(to)), "paused") << c.next;
        events.on_event = nullptr;
        EXPECT_FALSE(fs::exists(to)) << c.next;
        EXPECT_TRUE(fs::exists(hidden / "Brackenmoor.exe")) << c.next;
        EXPECT_TRUE(fs::exists(note_file())) << c.next;
        EXPECT_EQ(recorded("brackenmoor"), old_folder) << c.next;
        events.clear();

        auto answer = c.run();
        ASSERT_TRUE(answer) << c.next << ": " << answer.error();
        EXPECT_FALSE(fs::exists(hidden)) << c.next;
        EXPECT_FALSE(fs::exists(note_file())) << c.next;
        EXPECT_EQ(recorded("brackenmoor"), c.recorded_at) << c.next;
        if (c.recorded_at) {
            EXPECT_TRUE(verifies(*c.recorded_at, build)) << c.next;
            EXPECT_TRUE(keeps_players_files(*c.recorded_at)) << c.next;
            EXPECT_FALSE(fs::exists(old_folder)) << c.next;
        }
        if (c.recorded_at != to) {
            EXPECT_FALSE(fs::exists(to)) << c.next;
        }
        fs::remove_all(elsewhere);
        fs::remove_all(to);
        (void)games.installs().forget("brackenmoor");
    }
}

// A copying move killed between its record and the old folder's delete: the next start deletes
// the old folder, with the guarded delete of the move, only when it holds the move's mark, no
// game is recorded in or around it, it is reached with no link and it looks like this game;
// else the player is told where it is, and it loses the mark. A move that was not recorded is
// undone: its copy goes, the old folder stays. Either way no note or mark is left.
TEST_F(MoveTest, TheStartFinishesARecordedMoveOnlyOnTheFolderHoldingItsMark) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    add_players_files();
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(old_folder, pristine, fs::copy_options::recursive);
    const fs::path to = other_fs / "games/bm";
    const fs::path games_folder = top / "home/me/Games";
    const fs::path aside = top / "home/me/Aside";
    const std::string kept = "The game moved, but the old folder was not removed (";
    const std::string where = ") You can delete it yourself: " + old_folder;
    const struct Case {
        std::string state;
        std::function<void()> change;
        bool recorded;
        std::optional<std::string> notice;  // none: the old folder goes
    } cases[] = {
        {"as the kill left it", [] {}, true, std::nullopt},
        {"the old folder deleted, and a backup of it put back at its path",
         [&] {
             fs::remove_all(old_folder);
             fs::copy(pristine, old_folder, fs::copy_options::recursive);
         },
         true,
         kept + "Refusing to delete: that is not the folder the game was moved from." + where},
        {"another game recorded in the old folder",
         [&] { ASSERT_TRUE(games.installs().record("cf1", old_folder + "/cf1")); }, true,
         kept + "Refusing to delete: a game is installed in that folder or in one inside it." +
             where},
        {"a link on the way",
         [&] {
             fs::rename(games_folder, aside);
             fs::create_directory_symlink(aside, games_folder);
         },
         true,
         kept + "That folder is, or sits inside, a link or junction. Choose a normal folder." +
             where},
        {"the old folder no longer this game's",
         [&] { fs::remove(fs::path(old_folder) / "Brackenmoor.exe"); }, true,
         kept +
             "That folder does not look like this game's install (its program is missing), "
             "so it will not be deleted." +
             where},
        {"the move not recorded", [] {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        fs::create_directories(to.parent_path());
        fs::copy(pristine, to, fs::copy_options::recursive);
        note_move(old_folder, to, true);
        mark(old_folder, MarkRole::Old);
        mark(to, MarkRole::Copy);
        ASSERT_TRUE(games.installs().record("brackenmoor", c.recorded ? to.string() : old_folder));
        c.change();
        notices.clear();
        finish_at_start();
        if (fs::is_symlink(games_folder)) {
            fs::remove(games_folder);
            fs::rename(aside, games_folder);
        }
        EXPECT_EQ(recorded("brackenmoor"), c.recorded ? to.string() : old_folder) << c.state;
        EXPECT_FALSE(fs::exists(note_file())) << c.state;
        EXPECT_FALSE(marked(to)) << c.state;
        // Through a link the folder is never reached, so nothing in it changes, the mark neither.
        EXPECT_EQ(marked(old_folder), c.state == "a link on the way") << c.state;
        if (c.recorded) {
            EXPECT_TRUE(verifies(to, build)) << c.state;
            EXPECT_TRUE(keeps_players_files(to)) << c.state;
        } else {
            EXPECT_FALSE(fs::exists(to)) << c.state;
        }
        if (c.recorded && !c.notice) {
            EXPECT_FALSE(fs::exists(old_folder)) << c.state;
            EXPECT_TRUE(notices.empty()) << c.state;
        } else {
            EXPECT_TRUE(keeps_players_files(old_folder)) << c.state;
            EXPECT_EQ(notices,
                      c.notice ? std::vector<std::string>{*c.notice} : std::vector<std::string>{})
                << c.state;
        }
        EXPECT_FALSE(games.job_flag("brackenmoor")) << c.state;
        (void)games.installs().forget("cf1");
        fs::remove_all(to);
        fs::remove_all(old_folder);
        fs::remove(note_file());
        fs::copy(pristine, old_folder, fs::copy_options::recursive);
    }
}

// What a reused inode number made of a player's folder: a note naming it, the folder itself at
// the named path, but no mark of the note's in it. Nothing of the player's is emptied, deleted,
// finished or recorded: not at the target check, not in a move elsewhere or an uninstall, not
// at the start.
TEST_F(MoveTest, APlayersFolderWithoutTheMarkIsNeverTheLaunchers) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    add_players_files();
    const fs::path to = other_fs / "games/bm";
    const fs::path hidden = other_fs / "games/.bm.tarnwick-move";
    const std::string elsewhere = at("home/me/Other/bm");
    // The player's second copy of the game, with a save of its own.
    const auto players_copy = [&](const fs::path& folder) {
        for (const auto& file : build) {
            fs::create_directories((folder / file.path).parent_path());
            fs::copy_file(fs::path(old_folder) / file.path, folder / file.path,
                          fs::copy_options::overwrite_existing);
        }
        write_file(folder / "saves/mine.sav", "the player's own");
    };
    const auto untouched = [&](const fs::path& folder) {
        return verifies(folder, build) &&
               read_file(folder / "saves/mine.sav") == "the player's own";
    };
    const std::string not_empty =
        "The new folder is not empty. Choose an empty folder, or use Locate for a folder that "
        "already holds the game. The old folder was kept.";
    const std::string in_the_way = hidden.string() +
                                   " is in the way of the move, and Tarnwick did not make it. If "
                                   "you do not need what is in it, delete that folder, then try "
                                   "again. The old folder was kept.";
    const struct Case {
        std::string when;
        std::function<std::string()> act;  // its answer: "" for success
        std::string answer;
        std::optional<std::string> recorded_at;
    } cases[] = {
        {"the target check", [&] { return error_of(move_to(to.string())); }, not_empty, old_folder},
        {"the hidden folder's check",
         [&] {
             fs::remove_all(to);  // so that the move gets as far as the hidden folder
             return error_of(move_to(to.string()));
         },
         in_the_way, old_folder},
        {"a move elsewhere",
         [&] {
             auto moved = move_to(elsewhere);
             return moved ? std::string() : moved.error();
         },
         "", elsewhere},
        {"an uninstall",
         [&] {
             auto removed = call("game_uninstall", Json{{"game", "brackenmoor"}});
             return removed ? std::string() : removed.error();
         },
         "", std::nullopt},
        {"the start",
         [&] {
             finish_at_start();
             return std::string();
         },
         "", old_folder},
        {"the start, the record naming the target",
         [&] {
             EXPECT_TRUE(games.installs().record("brackenmoor", to.string()));
             finish_at_start();
             return std::string();
         },
         "", to.string()},
    };
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(old_folder, pristine, fs::copy_options::recursive);
    for (const auto& c : cases) {
        players_copy(to);
        players_copy(hidden);
        note_move(old_folder, to, true);
        EXPECT_EQ(c.act(), c.answer) << c.when;
        EXPECT_TRUE(!fs::exists(to) || untouched(to)) << c.when;  // the player's copy, if there
        EXPECT_TRUE(untouched(hidden)) << c.when;
        EXPECT_EQ(recorded("brackenmoor"), c.recorded_at) << c.when;
        if (c.recorded_at) {
            EXPECT_TRUE(verifies(*c.recorded_at, build)) << c.when;
        }
        if (c.recorded_at == old_folder) {
            EXPECT_TRUE(keeps_players_files(old_folder)) << c.when;
        }
        fs::remove_all(to);
        fs::remove_all(hidden);
        fs::remove_all(elsewhere);
        fs::remove_all(old_folder);
        fs::remove(note_file());
        fs::copy(pristine, old_folder, fs::copy_options::recursive);
        ASSERT_TRUE(games.installs().record("brackenmoor", old_folder));
    }
}

// Whatever stands at the note's name that is not a plain file (a pipe no one writes, a folder, a
// link to a note) names nothing and holds nothing up: the start ends, a link is not followed to
// what it names, and the next move replaces a pipe or link with its own note and is refused,
// with nothing changed, where a folder is in the way.
TEST_F(MoveTest, ANoteThatIsNoPlainFileHoldsNothingUp) {
    const std::string to = at("home/me/Other/bm");
    const fs::path linked = dir.path() / "linked-note.json";
    const fs::path copy = top / "home/me/Other/.bm.tarnwick-move";
    const struct Case {
        std::string what;
        std::function<void()> make;
        bool moves;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(note_file().c_str(), 0600), 0); }, true},
        {"a link to a note",
         [&] {
             // A copy that note would remove, were the link followed.
             write_file(copy / "x", "x");
             mark(copy, MarkRole::Copy);
             ASSERT_TRUE(write_move_note(
                 linked, MoveNote{"brackenmoor", token, old_folder, to, true, false, false}));
             fs::create_symlink(linked, note_file());
         },
         true},
        {"a folder", [&] { fs::create_directories(note_file() / "inside"); }, false},
    };
    for (const auto& c : cases) {
        c.make();
        auto started = std::async(std::launch::async, [this] { finish_at_start(); });
        ASSERT_EQ(started.wait_for(std::chrono::minutes(1)), std::future_status::ready) << c.what;
        EXPECT_TRUE(verifies(old_folder, build)) << c.what;
        if (fs::exists(copy)) {
            EXPECT_EQ(read_file(copy / "x"), "x") << c.what;
        }
        auto moved = move_to(to);
        EXPECT_EQ(static_cast<bool>(moved), c.moves) << c.what << ": " << error_of(moved);
        EXPECT_EQ(recorded("brackenmoor"), c.moves ? to : old_folder) << c.what;
        EXPECT_TRUE(verifies(c.moves ? to : old_folder, build)) << c.what;
        if (c.moves) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(note_file()))) << c.what;
            ASSERT_TRUE(move_to(old_folder));
        }
        fs::remove_all(note_file());
        fs::remove_all(copy);
    }
}

// A hidden copy on a drive that is not attached when the game moves elsewhere, or is
// uninstalled: the move or uninstall goes on, the copy's note stays as a leftover and the player
// is told once where the copy is; the next start with the drive back removes the copy.
TEST_F(MoveTest, ACopyOnADriveNotAttachedIsRemovedByTheStartThatFindsIt) {
    if (!mounted) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    // The tmpfs stands in for the drive; a bind mount of it is the drive attached.
    const fs::path drive = top / "mnt/drive";
    fs::create_directories(drive);
    const auto attach = [&] {
        return ::mount(other_fs.c_str(), drive.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    ASSERT_TRUE(attach()) << last_os_error_text();
    const fs::path to = drive / "games/bm";
    const fs::path hidden = drive / "games/.bm.tarnwick-move";
    const std::string elsewhere = at("home/me/Other/bm");
    const fs::path data = top / "home/me/.local/share/tarnwick";
    const auto notes = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(data)) {
            if (entry.path().filename().string().starts_with("move-note-")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    };
    const struct Case {
        std::string next;
        std::function<CallAnswer()> run;
        std::optional<std::string> recorded_at;
    } cases[] = {
        {"a move elsewhere", [&] { return move_to(elsewhere); }, elsewhere},
        {"an uninstall",
         [&] {
             return call("game_uninstall", Json{{"game", "brackenmoor"}});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        add_players_files();
        fs::remove(fs::path(old_folder) / "data/two.pak");
        events.on_event = [this](const SeenEvent& event) {
            if (event.payload["stage"] == "verifying") {
                games.pause_job("brackenmoor");
            }
        };
        EXPECT_EQ(error_of(move_to(to.string())), "paused") << c.next;
        events.on_event = nullptr;
        ASSERT_TRUE(fs::exists(hidden / "Brackenmoor.exe")) << c.next;
        ASSERT_EQ(::umount2(drive.c_str(), MNT_DETACH), 0) << c.next;
        notices.clear();

        auto answer = c.run();
        ASSERT_TRUE(answer) << c.next << ": " << answer.error();
        EXPECT_EQ(recorded("brackenmoor"), c.recorded_at) << c.next;
        ASSERT_EQ(notes().size(), 1u) << c.next;
        EXPECT_TRUE(notes()[0].starts_with("move-note-left-")) << c.next;
        ASSERT_EQ(notices.size(), 1u) << c.next;
        EXPECT_NE(notices[0].find(hidden.string()), std::string::npos) << notices[0];
        finish_at_start();  // still not attached: nothing changes, and nothing is told again
        EXPECT_EQ(notes().size(), 1u) << c.next;
        EXPECT_EQ(notices.size(), 1u) << c.next;

        ASSERT_TRUE(attach()) << c.next;
        EXPECT_TRUE(fs::exists(hidden / "Brackenmoor.exe")) << c.next;
        finish_at_start();
        EXPECT_FALSE(fs::exists(hidden)) << c.next;
        EXPECT_EQ(notes(), std::vector<std::string>{}) << c.next;
        EXPECT_EQ(notices.size(), 1u) << c.next;
        if (c.recorded_at) {
            EXPECT_TRUE(keeps_players_files(*c.recorded_at)) << c.next;
            EXPECT_FALSE(marked(*c.recorded_at)) << c.next;
            fs::remove_all(elsewhere);
            (void)games.installs().forget("brackenmoor");
        }
        ASSERT_TRUE(call("game_install", install_args("brackenmoor", old_folder, build)));
    }
    ::umount2(drive.c_str(), MNT_DETACH);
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

// A move that cannot put its mark into the old folder changes nothing, and says which file.
TEST_F(MoveTest, AMarkThatCannotBeWrittenRefusesTheMoveBeforeAnyChange) {
    fs::create_directories(fs::path(old_folder) / ".tarnwick-move-mark/inside");
    const std::string to = at("home/me/Other/bm");
    EXPECT_EQ(error_of(move_to(to)), "could not write " + old_folder +
                                         "/.tarnwick-move-mark: Is a directory (os error 21) The "
                                         "old folder was kept.");
    EXPECT_TRUE(fs::is_directory(fs::path(old_folder) / ".tarnwick-move-mark/inside"));
    EXPECT_TRUE(verifies(old_folder, build));
    EXPECT_FALSE(fs::exists(to));
    EXPECT_FALSE(fs::exists(note_file()));
    EXPECT_EQ(recorded("brackenmoor"), old_folder);
}

// Room counts only where the game is copied, measured on the file system it goes to: a tmpfs
// too small for the listed files refuses the move before anything changes, one large enough takes
// the copy, and a rename within one file system needs no room whatever the free space reads.
TEST_F(MoveTest, FreeSpaceCountsOnlyOnAnotherFileSystem) {
    space.set(1000);
    EXPECT_TRUE(move_to(at("home/me/Other/bm")));  // a rename needs no room
    EXPECT_TRUE(events.stage("copying").empty());
    if (!mounted) {
        GTEST_SKIP() << other_mount->refusal();
    }
    const std::string moved_to = at("home/me/Other/bm");
    ScopedTmpfs small(top / "mnt/small", "4m");  // the listed files take 5 MiB
    if (!small.mounted()) {
        GTEST_SKIP() << small.refusal();
    }
    StatvfsFreeSpace statvfs;
    space.measure_with(statvfs);
    old_folder = moved_to;
    add_players_files();

    EXPECT_EQ(error_of(move_to((small.path() / "games/bm").string())),
              "There is not enough free space on that drive for the game.");
    EXPECT_TRUE(fs::is_empty(small.path()));
    EXPECT_TRUE(verifies(moved_to, build));
    EXPECT_TRUE(keeps_players_files(moved_to));
    EXPECT_EQ(recorded("brackenmoor"), moved_to);
    EXPECT_FALSE(fs::exists(note_file()));
    EXPECT_FALSE(games.job_flag("brackenmoor"));

    const std::string copied_to = (other_fs / "games/bm").string();
    ASSERT_TRUE(move_to(copied_to));
    EXPECT_FALSE(events.stage("copying").empty());
    EXPECT_TRUE(verifies(copied_to, build));
    EXPECT_TRUE(keeps_players_files(copied_to));
    EXPECT_FALSE(fs::exists(moved_to));
    EXPECT_EQ(recorded("brackenmoor"), copied_to);

    events.clear();
    space.set(1000);
    const std::string renamed_to = (other_fs / "again/bm").string();
    ASSERT_TRUE(move_to(renamed_to));
    EXPECT_TRUE(events.stage("copying").empty());
    EXPECT_TRUE(verifies(renamed_to, build));
    EXPECT_EQ(recorded("brackenmoor"), renamed_to);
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

// The note is the launcher's own file: written whole through a temporary file, read back as
// written, and one that is damaged, of another form, named for another game or not a plain file
// names nothing, and is read without waiting.
TEST(MoveNotes, WrittenWholeReadBackAndADamagedOneNamesNothing) {
    TempDir dir;
    const fs::path installs = dir.path() / "data/installs.json";
    const fs::path file = move_note_file(installs, "brackenmoor");
    EXPECT_EQ(file, dir.path() / "data/move-note-brackenmoor.json");
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(leftover_note_file(installs, token),
              dir.path() / ("data/move-note-left-" + token + ".json"));
    const MoveNote note{"brackenmoor", token, "/g/Games/bm", "/h/Other/bm", true, false, true};
    ASSERT_TRUE(write_move_note(file, note));
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".tmp")));
    auto read = read_move_note(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->game, "brackenmoor");
    EXPECT_EQ(read->token, token);
    EXPECT_EQ(read->old_folder, "/g/Games/bm");
    EXPECT_EQ(read->target, "/h/Other/bm");
    EXPECT_TRUE(read->copy);
    EXPECT_FALSE(read->recorded);
    EXPECT_TRUE(read->told);
    ASSERT_TRUE(write_move_note(leftover_note_file(installs, token), note));
    EXPECT_TRUE(read_move_note(leftover_note_file(installs, token)));
    EXPECT_FALSE(read_move_note(move_note_file(installs, "cf1")));
    fs::copy_file(file, move_note_file(installs, "cf1"));
    EXPECT_FALSE(read_move_note(move_note_file(installs, "cf1")));  // another game's name
    write_file(dir.path() / "data/move-note-brackenmoor.json.tmp", "{}");
    EXPECT_EQ(move_note_files(installs),
              (std::vector<fs::path>{move_note_file(installs, "brackenmoor"),
                                     move_note_file(installs, "cf1"),
                                     leftover_note_file(installs, token)}));

    const std::string good = read_file(file);
    const std::string fields = R"("old":"/g/bm","target":"/h/bm","copy":false,"recorded":false,)"
                               R"("told":false})";
    for (const std::string& damaged :
         {std::string("not json"), std::string("[]"), good.substr(0, good.size() - 1),
          R"({"game":"brackenmoor","token":"0123",)" + fields,
          R"({"game":"brackenmoor","token":"0123456789ABCDEF0123456789ABCDEF",)" + fields,
          R"({"game":"nogame","token":")" + token + R"(",)" + fields,
          R"({"game":"brackenmoor","token":")" + token +
              R"(","old":"g/bm","target":"/h/bm","copy":false,"recorded":false,"told":false})",
          R"({"game":"brackenmoor","token":")" + token +
              R"(","old":"/g/bm\u0001","target":"/h/bm","copy":false,"recorded":false,)"
              R"("told":false})",
          R"({"game":"brackenmoor","token":")" + token +
              R"(","old":"/g/bm","target":"/h/bm","copy":false,"recorded":false})",
          std::string(R"({"game":"brackenmoor","old":{"folder":"/g/bm","device":1,"inode":2},)"
                      R"("target":"/h/bm","copy":null})")}) {
        write_file(file, damaged);
        EXPECT_FALSE(read_move_note(file)) << damaged;
    }
    // Not a plain file at the note's name: a pipe is not waited on, a link not followed.
    ASSERT_TRUE(write_move_note(leftover_note_file(installs, token), note));
    fs::remove(file);
    fs::create_symlink(leftover_note_file(installs, token), file);
    EXPECT_FALSE(read_move_note(file));
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(read_move_note(file));
    ASSERT_TRUE(write_move_note(file, note));  // the pipe replaced, not written into
    EXPECT_TRUE(read_move_note(file));
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(read_move_note(file));
    EXPECT_FALSE(write_move_note(file, note));
    fs::remove(file);
    ASSERT_TRUE(remove_move_note(file));  // gone already
    EXPECT_FALSE(read_move_note(file));
}

// The mark: written whole, read back with its role and token, and anything else at its name is
// no mark.
TEST(MoveMarks, OnlyAPlainFileOfTheMarksFormIsAMark) {
    TempDir dir;
    auto folder = FolderHandle::open(dir.path());
    ASSERT_TRUE(folder);
    auto token = new_move_token();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 32u);
    EXPECT_NE(*token, *new_move_token());
    ASSERT_TRUE(write_move_mark(*folder, dir.path(), MarkRole::Copy, *token));
    EXPECT_TRUE(holds_mark(*folder, *token, MarkRole::Copy));
    EXPECT_FALSE(holds_mark(*folder, *token, MarkRole::Old));
    EXPECT_FALSE(holds_mark(*folder, *new_move_token(), MarkRole::Copy));
    ASSERT_TRUE(write_move_mark(*folder, dir.path(), MarkRole::Old, *token));  // replaced
    EXPECT_TRUE(holds_mark(*folder, *token, MarkRole::Old));
    const fs::path file = dir.path() / kMoveMarkName;
    for (const std::string& other : {"old " + *token, "old " + *token + "\n\n",
                                     "new " + *token + "\n", std::string("old 0123\n")}) {
        fs::remove(file);
        write_file(file, other);
        EXPECT_FALSE(read_move_mark(*folder)) << other;
    }
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(read_move_mark(*folder));
    ASSERT_TRUE(remove_move_mark(*folder));
    ASSERT_TRUE(remove_move_mark(*folder));  // gone already
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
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
