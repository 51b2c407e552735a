// The launcher's own data folder is never a game's, and a file list never reaches into the game
// folder's staging folder.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "folders/folder_texts.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/staging_rules.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

// Gives both tests a data folder, a separate game folder and a two-file build served as b1, plus
// one builder that shapes a file list for whichever command is under test.
class OwnFoldersTest : public InstallFixture {
  protected:
    std::string data = at("home/me/.local/share/tarnwick");
    std::string folder = at("home/me/Games/bm");
    std::vector<ManifestFile> build;

    void SetUp() override {
        InstallFixture::SetUp();
        build = {serve("Brackenmoor.exe", content_of(1, 4000), "b1", "brackenmoor"),
                 serve("data/two.pak", content_of(3, 7000), "b1", "brackenmoor")};
        write_file(fs::path(data) / "installs.json", "{}");
        write_file(fs::path(data) / "wine/brackenmoor/system.reg", "wine");
    }

    // Building the arguments for game_move also changes the fixture by setting the chosen folder,
    // so call this right before the command runs. A move names its target "to" where the others
    // use "dir". Any name other than install or move gets the b2 shape.
    Json files_args(const std::string& command, const std::string& dir,
                    const std::vector<ManifestFile>& files) {
        if (command == "game_install") {
            return install_args("brackenmoor", dir, files);
        }
        if (command == "game_move") {
            games.set_chosen_folder(fs::path(dir));
            return Json{{"game", "brackenmoor"},
                        {"version", "b1"},
                        {"baseUrl", server.origin()},
                        {"to", dir},
                        {"files", to_json_list(files)}};
        }
        Json args{{"game", "brackenmoor"},
                  {"version", "b2"},
                  {"dir", dir},
                  {"files", to_json_list(files)}};
        if (command == "game_stage") {
            args["known"] = Json::array();
            args["limitKbps"] = nullptr;
        }
        return args;
    }
};

TEST_F(OwnFoldersTest, TheDataFolderAndAnythingInItAreRefusedAsAGameFolder) {
    auto installed = call("game_install", install_args("brackenmoor", folder, build));
    ASSERT_TRUE(installed) << installed.error();
    const std::string own(folder_texts::kOwnData);
    const std::string inside = data + "/games/bm";
    // Both files are written with the same content as the served build, so this folder would pass
    // for a complete copy of the game and only its location can explain the refusal.
    write_file(fs::path(inside) / "Brackenmoor.exe", content_of(1, 4000));
    write_file(fs::path(inside) / "data/two.pak", content_of(3, 7000));
    // The install above made requests of its own; clearing them lets the empty-log check at the
    // end count only what the refused commands did.
    server.clear_log();
    for (const std::string& dir : {data, inside, data + "/wine/brackenmoor"}) {
        for (const char* command : {"game_move", "game_stage", "game_apply_staged"}) {
            EXPECT_EQ(error_of(call(command, files_args(command, dir, build))), own)
                << command << " " << dir;
        }
        // A different game id is used because brackenmoor is already installed elsewhere.
        EXPECT_EQ(error_of(call("game_install", install_args("cf1", dir, build))), own) << dir;
    }
    // Picked in the folder or one above it, the game's files are found there and refused.
    for (const std::string& picked : {inside, data + "/games"}) {
        EXPECT_EQ(error_of(call("resolve_game_folder", Json{{"game", "brackenmoor"},
                                                            {"dir", picked},
                                                            {"files", sized_list(build)}})),
                  own)
            << picked;
    }
    // With the record removed first, the check below that nothing is recorded shows that the
    // refused registration added none.
    ASSERT_TRUE(call("game_uninstall", Json{{"game", "brackenmoor"}}));
    EXPECT_EQ(
        error_of(call("game_register_existing", Json{{"game", "brackenmoor"}, {"dir", inside}})),
        own);
    EXPECT_FALSE(recorded("brackenmoor"));
    EXPECT_TRUE(server.log().empty());
    EXPECT_EQ(read_file(fs::path(data) / "wine/brackenmoor/system.reg"), "wine");
    // The wine folder was one of the targets handed to game_stage, so a staging folder here would
    // mean the refusal came after work had begun.
    EXPECT_FALSE(fs::exists(fs::path(data) / "wine/brackenmoor/.tarnwick-pre"));
}

TEST_F(OwnFoldersTest, AListNamingTheStagingFolderIsRefusedBeforeAnythingIsFetched) {
    auto installed = call("game_install", install_args("brackenmoor", folder, build));
    ASSERT_TRUE(installed) << installed.error();
    server.clear_log();
    const std::string text(install_texts::kNamesStaging);
    // The rule looks at the whole first path component: a doubled slash after it changes nothing,
    // while a longer name such as ".tarnwick-pre-old" passes.
    struct Case {
        std::string path;
        bool refused;
    } cases[] = {
        {".tarnwick-pre/b2/Brackenmoor.exe", true},
        {".tarnwick-pre", true},
        {".tarnwick-pre//b2/x", true},
        {".TARNWICK-PRE/b2/x", true},          // the list's names fold case
        {".tarnwic\xE2\x84\xAA-pre/x", true},  // KELVIN SIGN folds to "k"
        {".tarnwick-pre-old/x", false},
        {"data/.tarnwick-pre/x", false},  // a folder of that name deeper down is the game's
    };
    for (const auto& c : cases) {
        std::vector<ManifestFile> files = build;
        // Size 5 and the hash both match "hello", leaving the path as the entry's only
        // objectionable part.
        files.push_back(ManifestFile{c.path, 5, sha256_hex("hello")});
        const std::string refusal = fmt::format(fmt::runtime(text), c.path);
        // The rule is called directly first, with "<passes>" standing for success so that both
        // outcomes compare as plain text.
        const auto checked = refuse_staging_entries(files);
        EXPECT_EQ(checked ? "<passes>" : checked.error(), c.refused ? refusal : "<passes>")
            << c.path;
        // Accepted paths stop here, since the commands would go on to real work with an extra file
        // this test never serves.
        if (!c.refused) {
            continue;
        }
        for (const char* command :
             {"game_install", "game_stage", "game_apply_staged", "game_move"}) {
            // A move needs a destination other than where the game already lies; the other
            // commands target the installed folder.
            const std::string dir =
                std::string(command) == "game_move" ? at("home/me/Elsewhere/bm") : folder;
            EXPECT_EQ(error_of(call(command, files_args(command, dir, files))), refusal)
                << command << " " << c.path;
        }
        // The log is not cleared between cases, so the first path reported here is the one that
        // caused a request.
        EXPECT_TRUE(server.log().empty()) << c.path;
    }
    EXPECT_FALSE(fs::exists(at("home/me/Elsewhere")));
    // After five refused paths through four commands each, the installed files and the recorded
    // folder must be as the first install left them.
    EXPECT_TRUE(verifies(folder, build));
    EXPECT_EQ(recorded("brackenmoor"), folder);
}

}  // namespace
}  // namespace tw::testing
