// The quick check, locating a game near a picked folder and registering an existing install.
#include <gtest/gtest.h>

#include "folders/folder_texts.hpp"
#include "games/install/existing_installs.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

class ExistingTest : public InstallFixture {
  protected:
    std::vector<ManifestFile> list = {{"Brackenmoor.exe", 5, ""},
                                      {"data/one.pak", 3, ""},
                                      {"Data/two.pak", 4, ""},
                                      {"movies/intro.bik", 2, ""},
                                      {"extra/x", 1, ""}};
    fs::path game = top / "home/me/Games/bm";

    void SetUp() override {
        InstallFixture::SetUp();
        write_file(game / "Brackenmoor.exe", "12345");
        write_file(game / "data/one.pak", "123");
        write_file(game / "Data/two.pak", "12");            // of another size
        fs::create_directories(game / "movies/intro.bik");  // a folder in a file's place
    }
    Json sized(const std::vector<ManifestFile>& files) const { return sized_list(files); }
    Json locate(const fs::path& dir) {
        auto answer =
            call("resolve_game_folder",
                 Json{{"game", "brackenmoor"}, {"dir", dir.string()}, {"files", sized(list)}});
        return answer ? *answer : Json(answer.error());
    }
};

TEST_F(ExistingTest, QuickCheckCountsWhatIsMissingOrOfAnotherSize) {
    ASSERT_TRUE(games.installs().record("brackenmoor", game));
    fs::create_directories(game / "extra");
    testing::TempDir elsewhere;
    write_file(elsewhere.path() / "x", "1");
    fs::create_symlink(elsewhere.path() / "x", game / "extra/x");  // behind a link: bad
    std::vector<ManifestFile> with_unsafe = list;
    with_unsafe.push_back({"../outside", 7, ""});
    auto answer =
        call("game_quick_check", Json{{"game", "brackenmoor"}, {"files", sized(with_unsafe)}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"bad":4,"bytes":14})");
    EXPECT_EQ(
        call("game_quick_check", Json{{"game", "brackenmoor"}, {"files", Json::array()}})->dump(),
        R"({"bad":0,"bytes":0})");
    EXPECT_EQ(error_of(call("game_quick_check", Json{{"game", "cf1"}, {"files", Json::array()}})),
              "This game is not installed on this PC.");
    EXPECT_EQ(error_of(call("game_quick_check", Json{{"game", "x"}, {"files", Json::array()}})),
              "Unknown game.");
    // Busy does not matter to a quick check.
    auto job = games.begin_job("brackenmoor", GameAction::Install, game.string(), "brackenmoor",
                               JobKind::Install);
    EXPECT_TRUE(call("game_quick_check", Json{{"game", "brackenmoor"}, {"files", sized(list)}}));
}

TEST_F(ExistingTest, LocatingFindsTheFolderThatHoldsMostFiles) {
    write_file(game / "extra/x", "1");
    fs::remove_all(game / "movies");
    // Picked above: the game's folder among the sub-folders.
    EXPECT_EQ(locate(game.parent_path()),
              (Json{{"dir", game.string()}, {"present", 3}, {"total", 5}}));
    // Picked below: the parent.
    EXPECT_EQ(locate(game / "data"), (Json{{"dir", game.string()}, {"present", 3}, {"total", 5}}));
    // The picked folder itself.
    EXPECT_EQ(locate(game)["dir"], game.string());
    // Names a system leaves beside the files do not rule a folder out; one stray name does.
    write_file(game / "Desktop.INI", "");
    EXPECT_EQ(locate(game.parent_path())["dir"], game.string());
    write_file(game / "stray.txt", "");
    EXPECT_EQ(locate(game.parent_path()).get<std::string>(),
              "None of this game's files are in " + game.parent_path().string() +
                  " or next to it, so nothing was changed. Choose the folder that directly "
                  "contains: Brackenmoor.exe, data, movies, extra.");
}

TEST_F(ExistingTest, LocatingTiesAndRefusals) {
    // Two sub-folders with the same count: the one listed first wins, whichever it is.
    const fs::path other = top / "home/me/Games/bm2";
    write_file(other / "Brackenmoor.exe", "12345");
    write_file(other / "data/one.pak", "123");
    const fs::path picked = top / "home/me/Games";
    const auto found = locate(picked);
    ASSERT_TRUE(found.is_object()) << found.dump();
    EXPECT_EQ(found["present"], 2);

    EXPECT_EQ(locate(top / "home/me/missing").get<std::string>(), "That folder does not exist.");
    EXPECT_EQ(locate(top / "home").get<std::string>(),
              "Choose the game's own folder, not a drive or a top-level folder.");
    EXPECT_EQ(locate("relative/dir").get<std::string>(),
              "Only a folder on a drive in this PC can be used (no network paths).");
    EXPECT_EQ(locate(fs::path(top.string() + "/home/me/%APPDATA%")).get<std::string>(),
              "The install folder is not a full path (" + top.string() +
                  "/home/me/%APPDATA%). Choose a folder in Settings.");
    list.clear();
    EXPECT_EQ(locate(game).get<std::string>(),
              "None of this game's files are in " + game.string() +
                  " or next to it, so nothing was changed. Choose the folder that directly "
                  "contains: .");
    // A found folder that sits inside a link is refused with the link rule's text.
    list = {{"Brackenmoor.exe", 5, ""}};
    fs::create_directory_symlink(game, top / "home/me/linked");
    EXPECT_EQ(locate(top / "home/me/linked").get<std::string>(), folder_texts::kLink);
}

TEST_F(ExistingTest, RegisteringAnExistingInstall) {
    struct Case {
        std::string game;
        std::string dir;
        std::string answer;
    } cases[] = {
        {"nope", game.string(), "Unknown game."},
        {"brackenmoor", "games/bm",
         "Only a folder on a drive in this PC can be used (no network paths)."},
        {"cf1", game.string(), "false"},  // not its program
        {"brackenmoor", (top / "home/me").string(), std::string(folder_texts::kUserFolder)},
    };
    for (const auto& c : cases) {
        auto answer = call("game_register_existing", Json{{"game", c.game}, {"dir", c.dir}});
        EXPECT_EQ(answer ? answer->dump() : answer.error(), c.answer) << c.game << " " << c.dir;
    }
    // Inside another game's unfinished first install: refused like an install there.
    games.set_pending("cf1", PendingInstall{top / "home/me/Games", {}});
    EXPECT_EQ(error_of(call("game_register_existing",
                            Json{{"game", "brackenmoor"}, {"dir", game.string()}})),
              folder_texts::kNesting);
    games.remove_pending("cf1");
    EXPECT_EQ(
        *call("game_register_existing", Json{{"game", "brackenmoor"}, {"dir", game.string()}}),
        Json(true));
    EXPECT_EQ(recorded("brackenmoor"), game.string());
    // A game already recorded answers false, whatever the folder.
    EXPECT_EQ(
        *call("game_register_existing", Json{{"game", "brackenmoor"}, {"dir", at("nowhere")}}),
        Json(false));
}

}  // namespace
}  // namespace tw::testing
