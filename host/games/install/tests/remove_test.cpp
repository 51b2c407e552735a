// Uninstalling a game and discarding a first install that never finished.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "common/os_error.hpp"
#include "folders/folder_texts.hpp"
#include "games/install/remove_game.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

// Drives uninstall and discard through the command table against real files in a temporary tree,
// then checks which files, install records and pending entries are left. The fixture's server
// supplies the three build files, and install() puts them into the game folder, so a test can
// damage, link or mount over a genuine install. A second temporary folder holds precious.txt and
// stands for everything a delete must not reach. Job tests add a held transfer or a job begun by
// hand, because both commands have to stop running work before they delete.
class RemoveTest : public InstallFixture {
  protected:
    std::string folder = at("home/me/Games/bm");
    TempDir outside;
    std::vector<ManifestFile> build;

    void SetUp() override {
        InstallFixture::SetUp();
        build = {serve("Brackenmoor.exe", content_of(1, 4000), "b1", "brackenmoor"),
                 serve("data/a/one.pak", content_of(2, 9000), "b1", "brackenmoor"),
                 serve("data/two.pak", content_of(3, 7000), "b1", "brackenmoor")};
        write_file(outside.path() / "precious.txt", "keep");
    }

    // A failed ASSERT here returns from this helper only, so the calling test still runs on. It is
    // called again wherever a test has removed or damaged the folder.
    void install() {
        auto installed = call("game_install", install_args("brackenmoor", folder, build));
        ASSERT_TRUE(installed) << installed.error();
    }

    Json game() const { return Json{{"game", "brackenmoor"}}; }
};

TEST_F(RemoveTest, UninstallDeletesTheFolderAndTheRecord) {
    install();
    // A second game in the record shows that uninstalling one game takes out its own entry and
    // leaves the other.
    ASSERT_TRUE(games.installs().record("cf1", at("home/me/Games/cf1")));
    auto removed = call("game_uninstall", game());
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, Json(nullptr));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(games.installs().load(), (Installs{{"cf1", at("home/me/Games/cf1")}}));
    // The first uninstall removed the record, so a repeat is answered with an error and not with a
    // silent success.
    EXPECT_EQ(error_of(call("game_uninstall", game())), "This game is not installed on this PC.");

    fs::remove(games.installs().path().value());
    ASSERT_TRUE(games.installs().record("cf1", at("home/me/Games/cf1")));
    // This one file is all the cf1 folder holds, and the uninstall accepts it as that game's
    // install.
    write_file(top / "home/me/Games/cf1/tarnwick/runtime/pythonw.exe", "x");
    ASSERT_TRUE(call("game_uninstall", Json{{"game", "cf1"}}));
    // Taking out the last entry leaves a file with an empty object, not a missing file.
    EXPECT_EQ(read_file(games.installs().path().value()), "{}");
}

TEST_F(RemoveTest, UninstallRefusals) {
    install();
    // Each case spoils one thing about an installed game and names the refusal it must give. The
    // arrange steps capture by reference, so they act on the fixture's current folder and record.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string answer;
    } cases[] = {
        {"program missing", [&] { fs::remove(fs::path(folder) / "Brackenmoor.exe"); },
         "That folder does not look like this game's install (its program is missing), so it "
         "will not be deleted."},
        {"folder gone", [&] { fs::remove_all(folder); }, "That folder does not exist."},
        {"a profile folder",
         [&] { ASSERT_TRUE(games.installs().record("brackenmoor", at("home/me"))); },
         "Refusing to delete a drive, system or profile folder."},
        {"a link",
         [&] {
             fs::create_directory_symlink(outside.path(), at("home/me/Games/linked"));
             // The program is put behind the link, so a missing program cannot be the reason for
             // the refusal.
             write_file(outside.path() / "Brackenmoor.exe", "x");
             ASSERT_TRUE(games.installs().record("brackenmoor", at("home/me/Games/linked")));
         },
         std::string(folder_texts::kLink)},
        {"not a plain path",
         [&] { ASSERT_TRUE(games.installs().record("brackenmoor", "games/bm")); },
         "Refusing to delete a folder that is not a plain local path."},
    };
    for (const auto& c : cases) {
        // Puts back whatever the case before removed, such as the program or the whole folder, so
        // that each case starts from a complete install.
        install();
        c.arrange();
        EXPECT_EQ(error_of(call("game_uninstall", game())), c.answer) << c.name;
        // A refused uninstall must keep the entry, or the user could not try again. Only its
        // presence is checked, since some cases have changed the path it holds.
        EXPECT_TRUE(recorded("brackenmoor")) << c.name;
        EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
        // Removes the link itself and not its target. In the cases that made no link there is
        // nothing at this path, and remove then just returns false.
        fs::remove(at("home/me/Games/linked"));
        // Three of the cases point the record elsewhere, so it is set back to the real folder
        // before the next round.
        ASSERT_TRUE(games.installs().record("brackenmoor", folder));
    }
    // Called directly because the command takes no folder from its caller. The function gets no
    // game state, so it can only compare the two paths passed in, and here they differ.
    EXPECT_EQ(
        delete_game_folder(folders, "brackenmoor", folder, at("home/me/Games/other"), std::nullopt)
            .error(),
        "Refusing to delete: that is not the folder Tarnwick recorded for this game.");
    EXPECT_EQ(delete_game_folder(folders, "nope", folder, folder, std::nullopt).error(),
              "Unknown game.");
    // The last argument names a replacement copy. That folder was never created, so the old one
    // has to stay even though both paths agree.
    EXPECT_EQ(delete_game_folder(folders, "brackenmoor", folder, folder,
                                 fs::path(at("home/me/Games/empty")))
                  .error(),
              "The new copy is incomplete, so the old folder is kept.");
}

// Links planted inside and a folder mounted into the game folder: the delete never reaches
// through them.
TEST_F(RemoveTest, PlantedLinksAndABindMountKeepWhatIsOutside) {
    install();
    // One link to a folder and one to a file, at different depths: the delete has to remove the
    // links themselves and leave their targets.
    fs::create_directory_symlink(outside.path(), fs::path(folder) / "data/linked");
    fs::create_symlink(outside.path() / "precious.txt", fs::path(folder) / "data/a/file-link");
    ASSERT_TRUE(call("game_uninstall", game()));
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
    // symlink_status does not follow links, so even a dangling link left at this path would fail
    // the check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));

    install();
    const fs::path mounted = fs::path(folder) / "data/mounted";
    fs::create_directories(mounted);
    // Unlike a link, a bind mount looks like an ordinary directory, so a check for links alone
    // would walk into it. Without the right to mount, the test ends here, with the link half
    // already checked.
    if (::mount(outside.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "bind mounts need root: " << last_os_error_text();
    }
    // The answer is kept and checked only after the unmount, so the mount is gone whatever the
    // checks say and the second uninstall can finish.
    const auto answer = call("game_uninstall", game());
    ::umount(mounted.c_str());
    EXPECT_EQ(error_of(answer),
              "Could not delete the game folder: a folder in it is mounted from another place. "
              "Close the game and try again.");
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
    // The program is still there, so the next uninstall finishes the work.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Brackenmoor.exe"));
    ASSERT_TRUE(call("game_uninstall", game()));
    EXPECT_FALSE(fs::exists(folder));
}

// Compare the "program missing" refusal: there the two data files remain, so the folder is kept.
// Here only the empty folders data and data/a are left, and the uninstall goes through without the
// program.
TEST_F(RemoveTest, AnUninstallThatStoppedAfterTheProgramFinishesNextTime) {
    install();
    // All that is left after a delete stopped at its very end: empty folders.
    fs::remove_all(fs::path(folder) / "Brackenmoor.exe");
    fs::remove_all(fs::path(folder) / "data/a/one.pak");
    fs::remove_all(fs::path(folder) / "data/two.pak");
    ASSERT_TRUE(call("game_uninstall", game()));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(recorded("brackenmoor"));
}

TEST_F(RemoveTest, DiscardDeletesOnlyTheListedFilesAndTheirParts) {
    // An install that was paused part-way.
    games.set_pending(
        "brackenmoor",
        PendingInstall{folder, {"data/a/one.pak", "data/two.pak", "Brackenmoor.exe"}});
    // The three listed files are in three states: one.pak has only its part and chunk files,
    // two.pak is whole, and Brackenmoor.exe was never started. The missing one must not make the
    // discard fail.
    write_file(fs::path(folder) / "data/a/one.pak.part", "half");
    write_file(fs::path(folder) / "data/a/one.pak.part.chunks", "{}");
    write_file(fs::path(folder) / "data/two.pak", "whole");
    write_file(fs::path(folder) / "data/mine.txt", "the user's");
    fs::create_directory_symlink(outside.path(), fs::path(folder) / "data/a/b");
    auto discarded = call("game_discard_install", game());
    ASSERT_TRUE(discarded) << discarded.error();
    EXPECT_FALSE(fs::exists(fs::path(folder) / "data/a/one.pak.part"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "data/a/one.pak.part.chunks"));
    EXPECT_TRUE(fs::is_symlink(fs::path(folder) / "data/a/b"));  // not listed: it keeps "a"
    EXPECT_FALSE(fs::exists(fs::path(folder) / "data/two.pak"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "data/mine.txt"));  // keeps data and the folder
    EXPECT_FALSE(games.pending_of("brackenmoor"));
    // With nothing pending any more, a second discard is a success that does nothing.
    EXPECT_EQ(*call("game_discard_install", game()), Json(nullptr));
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));

    // A link on the way to a listed file: what lies behind it is not the install's.
    write_file(outside.path() / "data/two.pak", "elsewhere");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The listed path data/two.pak now resolves to a file outside the install. The discard still
    // succeeds, but it passes over that entry.
    fs::create_directory_symlink(outside.path() / "data", fs::path(folder) / "data");
    games.set_pending("brackenmoor", PendingInstall{folder, {"data/two.pak"}});
    ASSERT_TRUE(call("game_discard_install", game()));
    EXPECT_TRUE(fs::exists(outside.path() / "data/two.pak"));

    // A folder mounted on the way to a listed file is never entered either.
    fs::remove_all(folder);
    fs::create_directories(fs::path(folder) / "data");
    // Without the right to mount, only this step is left out. A skip would end the test and lose
    // the checks below.
    if (::mount((outside.path() / "data").c_str(), (fs::path(folder) / "data").c_str(), nullptr,
                MS_BIND, nullptr) == 0) {
        games.set_pending("brackenmoor", PendingInstall{folder, {"data/two.pak"}});
        const auto answer = call("game_discard_install", game());
        ::umount((fs::path(folder) / "data").c_str());
        EXPECT_TRUE(answer) << answer.error();
        EXPECT_TRUE(fs::exists(outside.path() / "data/two.pak"));
    }

    // The pending folder itself a link.
    fs::remove_all(folder);
    // Here the pending folder itself is the link, which is refused with an error, while a link
    // further down is only passed over. The list names precious.txt, so following the link would
    // delete it.
    fs::create_directory_symlink(outside.path(), folder);
    games.set_pending("brackenmoor", PendingInstall{folder, {"precious.txt"}});
    EXPECT_EQ(error_of(call("game_discard_install", game())), "Refusing to delete through a link.");
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
    games.set_pending("brackenmoor", PendingInstall{"games/bm", {"a"}});
    EXPECT_EQ(error_of(call("game_discard_install", game())),
              "Refusing to delete in a folder that is not a plain local path.");
    // A listed path may not climb out of the folder: the whole discard is refused with the entry
    // named.
    games.set_pending("brackenmoor", PendingInstall{at("home/me/Games/x"), {"../a"}});
    fs::create_directories(at("home/me/Games/x"));
    EXPECT_EQ(error_of(call("game_discard_install", game())), "unsafe path in manifest: ../a");
    EXPECT_EQ(error_of(call("game_discard_install", Json{{"game", "nope"}})), "Unknown game.");
}

TEST_F(RemoveTest, DiscardPausesTheRunningInstallAndWaitsForIt) {
    const auto big = serve("data/big.pak", content_of(9, 20 * 1024 * 1024), "b1", "brackenmoor");
    // Built with the same file_url arguments that serve() used, so the script applies to the file
    // the install will ask for.
    server.script(file_url("", "brackenmoor", "b1", "data/big.pak"), {Answer{.hold_after = 1000}});
    // Started without waiting, because the discard has to arrive while this install is still
    // running.
    auto running = start("game_install", install_args("brackenmoor", folder, {big}));
    ASSERT_TRUE(server.wait_until_waiting(1));  // the install is under way, its transfer held
    auto discarded = call("game_discard_install", game());
    ASSERT_TRUE(discarded) << discarded.error();
    EXPECT_EQ(error_of(running.get()), "paused");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(games.pending_of("brackenmoor"));
    // Released only now, so the pause had to end a transfer that the server was still holding.
    server.release_held();
}

// A discard that comes while the install records its folder finds it recorded: nothing goes.
TEST_F(RemoveTest, DiscardOfARecordedGameDeletesNothing) {
    install();
    // The game is both recorded and pending. The record wins: the listed program stays and only
    // the pending entry is cleared.
    games.set_pending("brackenmoor", PendingInstall{folder, {"Brackenmoor.exe"}});
    ASSERT_TRUE(call("game_discard_install", game()));
    EXPECT_TRUE(verifies(folder, build));
    EXPECT_FALSE(games.pending_of("brackenmoor"));
}

TEST_F(RemoveTest, DiscardGivesUpWhenTheJobDoesNotStop) {
    // A job that never looks at its flag.
    auto stuck = games.begin_job("brackenmoor", GameAction::Install, folder, "brackenmoor",
                                 JobKind::Install);
    ASSERT_TRUE(stuck);
    games.set_pending("brackenmoor", PendingInstall{folder, {"Brackenmoor.exe"}});
    write_file(fs::path(folder) / "Brackenmoor.exe", "x");
    EXPECT_EQ(error_of(call("game_discard_install", game())),
              "The download is still stopping. Try Uninstall again in a moment.");
    // Giving up must leave both the files and the pending entry, since the retry below works from
    // them.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Brackenmoor.exe"));
    EXPECT_TRUE(games.pending_of("brackenmoor"));
    stuck->job.release();
    ASSERT_TRUE(call("game_discard_install", game()));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RemoveTest, UninstallStopsTheGamesPreReleaseDownloadFirst) {
    install();
    // The staging job runs under its own key, separate from the install job's, so the uninstall
    // has to look for it as well.
    auto stage = games.begin_job("brackenmoor", GameAction::Install, folder,
                                 stage_job_key("brackenmoor"), JobKind::Stage);
    ASSERT_TRUE(stage);
    const PauseFlag flag = stage->job.flag();
    // Plays the part of the download: it looks at the flag every 5 ms and ends the job once the
    // uninstall has set it. The uninstall can only go on after that release.
    std::thread stopper([&] {
        while (!flag->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stage->job.release();  // the download ends once it sees the pause
    });
    auto removed = call("game_uninstall", game());
    // Joined before the ASSERT, because a failed ASSERT returns at once and destroying a thread
    // that is still joinable ends the whole process.
    stopper.join();
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tw::testing
