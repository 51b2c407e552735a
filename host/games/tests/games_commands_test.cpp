#include <gtest/gtest.h>

#include <fstream>

#include "games/game_guard.hpp"

#include "command/command_table.hpp"
#include "folders/folder_texts.hpp"
#include "games/games_commands.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "testing/fake_folder_dialog.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/fake_reveal.hpp"
#include "testing/scoped_tmpfs.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Commands : ::testing::Test {
    testing::TempDir dir;
    fs::path top = dir.path() / "root";
    Games games{top / "home/me/.local/share/tarnwick/installs.json"};
    LinuxLinkTest links;
    LinuxFileOwners owners;
    testing::FakeDriveTypes drives;
    testing::FakeFreeSpace space{5000000000};
    testing::RecordingLockdown lockdown;
    FolderServices folders{roots(), links, owners, drives, space, lockdown};
    testing::FakeFolderDialog dialog;
    testing::FakeReveal reveal;
    CommandTable table;

    FolderRoots roots() const {
        FolderRoots r;
        r.root = top;
        r.home = top / "home/me";
        r.games_root = top / "home/me/Tarnwick Games";
        r.local_games = top / "home/me/.local/share/Tarnwick Games";
        return r;
    }
    void SetUp() override {
        fs::create_directories(top / "home/me/Games");
        fs::create_directories(top / "usr");
        add_games_commands(table, GamesServices{games, folders, dialog, reveal});
    }
    Answer call(std::string_view name, Json args = Json::object()) {
        const Command* command = table.find(name);
        EXPECT_NE(command, nullptr) << name;
        if (command->runs != RunsOn::Async) {
            return command->body(Payload(std::move(args)), CallContext{"main"});
        }
        std::optional<Answer> answer;
        command->start(Payload(std::move(args)), CallContext{"main"},
                       Reply(command->name, [&answer](Answer a) { answer = std::move(a); }));
        return answer.value_or(fail("<no answer yet>"));
    }
    std::string at(const std::string& relative) const { return (top / relative).string(); }
    // The error text, or a marker when the command succeeded, so a wrong success fails plainly.
    static std::string error_of(const Answer& answer) {
        return answer ? "<succeeded>" : answer.error();
    }
};

TEST_F(Commands, FolderInfoAnswersExactlyAsJson) {
    const auto accepted =
        call("folder_info", Json{{"game", "cf1"}, {"dir", at("home/me/Games/cf1")}});
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->dump(), R"({"dir":")" + at("home/me/Games/cf1") +
                                    R"(","error":null,"freeBytes":5000000000,"sameDrive":null})");
    EXPECT_FALSE(fs::exists(top / "home/me/Games/cf1"));  // nothing is created

    const auto refused = call("folder_info", Json{{"game", nullptr}, {"dir", at("usr/games")}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(
        refused->dump(),
        R"({"dir":null,"error":"Games cannot be installed in a system folder. Choose another folder.","freeBytes":null,"sameDrive":null})");

    const auto network = call("folder_info", Json{{"dir", "//nas/games"}});
    EXPECT_EQ((*network)["error"],
              "Only a folder on a drive in this PC can be used (no network paths).");
    EXPECT_EQ(
        call("folder_info", Json{{"game", "nope"}, {"dir", at("home/me/Games")}})->at("error"),
        "Unknown game.");

    // With no game, a folder that nests with any recorded install is refused.
    ASSERT_TRUE(games.installs().record("brackenmoor", top / "home/me/Games/bm"));
    EXPECT_EQ(call("folder_info", Json{{"dir", at("home/me/Games")}})->at("error"),
              folder_texts::kNesting);
    // "cf1" and "cf1.beta" share checked folders: an install of one inside the other's unfinished
    // first install would have its clean-up remove the other's files.
    games.set_pending("cf1.beta", PendingInstall{top / "home/me/Games/beta", {}});
    EXPECT_EQ(call("folder_info", Json{{"game", "cf1"}, {"dir", at("home/me/Games/beta/cf1")}})
                  ->at("error"),
              folder_texts::kNesting);
    EXPECT_EQ(call("folder_info", Json{{"game", "cf1.beta"}, {"dir", at("home/me/Games/beta")}})
                  ->at("error"),
              nullptr);

    const Command* info = table.find("folder_info");
    EXPECT_FALSE(
        info->body(Payload(Json{{"game", "cf1"}}), CallContext{"main"}));  // dir is required
}

// Whether a move of the game there would be a rename: the file system of the folder (or of its
// nearest existing parent) against that of the game's recorded folder; none without a record.
TEST_F(Commands, FolderInfoTellsWhetherAMoveThereIsARename) {
    ASSERT_TRUE(games.installs().record("brackenmoor", top / "home/me/Games/bm"));
    fs::create_directories(top / "home/me/Games/bm");
    const auto same_drive = [&](const Json& game, const std::string& dir) {
        return call("folder_info", Json{{"game", game}, {"dir", dir}})->at("sameDrive");
    };
    EXPECT_EQ(same_drive("brackenmoor", at("home/me/Other/new/bm")), true);  // not there yet
    EXPECT_EQ(same_drive("cf1", at("home/me/Other/cf1")), nullptr);          // not installed
    EXPECT_EQ(same_drive(nullptr, at("home/me/Other/bm")), nullptr);
    EXPECT_EQ(same_drive("brackenmoor", at("usr/games")), nullptr);  // refused

    testing::ScopedTmpfs other(top / "mnt/other", "1m");
    if (!other.mounted()) {
        GTEST_SKIP() << other.refusal();
    }
    EXPECT_EQ(same_drive("brackenmoor", at("mnt/other/games/bm")), false);
    ASSERT_TRUE(games.installs().record("brackenmoor", top / "mnt/other/bm"));
    EXPECT_EQ(same_drive("brackenmoor", at("mnt/other/games/bm")), true);
    EXPECT_EQ(same_drive("brackenmoor", at("home/me/Games/bm2")), false);
}

TEST_F(Commands, PrepareInstallFolderCreatesAndAnswersTheNormalForm) {
    const auto prepared =
        call("prepare_install_folder", Json{{"game", "cf1"}, {"dir", at("home/me/Games//cf1/")}});
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(*prepared, Json(at("home/me/Games/cf1")));
    EXPECT_TRUE(fs::is_directory(top / "home/me/Games/cf1"));

    const auto in_root = call("prepare_install_folder",
                              Json{{"game", "cf1"}, {"dir", at("home/me/Tarnwick Games/cf1")}});
    ASSERT_TRUE(in_root);
    EXPECT_EQ(lockdown.locked(), std::vector<fs::path>{top / "home/me/Tarnwick Games"});

    EXPECT_EQ(error_of(call("prepare_install_folder", Json{{"game", "cf1"}, {"dir", at("usr/x")}})),
              folder_texts::kSystemFolder);
    EXPECT_EQ(error_of(call("prepare_install_folder",
                            Json{{"game", "nope"}, {"dir", at("home/me/Games/x")}})),
              "Unknown game.");
}

TEST_F(Commands, PickInstallFolderRemembersTheChoiceAndForgetsItOnCancel) {
    dialog.answer_next(std::optional<fs::path>(top / "home/me/Games"));
    EXPECT_EQ(
        *call("pick_install_folder", Json{{"title", nullptr}, {"start", at("home/me/Games")}}),
        Json(at("home/me/Games")));
    EXPECT_EQ(games.chosen_folder(), top / "home/me/Games");

    EXPECT_EQ(*call("pick_install_folder", Json{{"title", "Move to"}, {"start", "//nas/share"}}),
              Json(nullptr));
    EXPECT_EQ(games.chosen_folder(), std::nullopt);

    call("pick_install_folder", Json{{"start", at("home/me/missing")}});

    const auto openings = dialog.openings();
    ASSERT_EQ(openings.size(), 3u);
    EXPECT_EQ(openings[0].title, "Choose a folder");
    EXPECT_EQ(openings[0].start, top / "home/me/Games");
    EXPECT_EQ(openings[1].title, "Move to");
    EXPECT_EQ(openings[1].start, std::nullopt);  // a network start is dropped
    EXPECT_EQ(openings[2].start, std::nullopt);  // so is one that does not exist
}

// A picker answers when the user closes it; two open at once each store their own result and
// the later one wins.
TEST_F(Commands, PickersAnswerWhenClosedAndTheLaterCloseWins) {
    dialog.keep_open();
    std::vector<Answer> answers;
    const auto start = [&](std::string_view name) {
        const Command* command = table.find(name);
        ASSERT_EQ(command->runs, RunsOn::Async) << name;
        command->start(Payload(Json::object()), CallContext{"main"},
                       Reply(command->name, [&answers](Answer a) { answers.push_back(a); }));
    };
    start("pick_install_folder");
    start("pick_install_folder");
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(dialog.open_count(), 2u);
    dialog.close_all(top / "home/me/Games");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(*answers[0], Json(at("home/me/Games")));
    EXPECT_EQ(games.chosen_folder(), top / "home/me/Games");

    start("pick_game_folder");
    dialog.close_all();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(*answers[2], Json(nullptr));
}

TEST_F(Commands, PickGameFolderAnswersThroughTheChosenFolderCheck) {
    fs::create_directories(top / "home/me/Games/cf1");
    dialog.answer_next(std::optional<fs::path>(top / "home/me/Games/cf1"));
    EXPECT_EQ(*call("pick_game_folder"), Json(at("home/me/Games/cf1")));
    dialog.answer_next(std::optional<fs::path>(top));
    EXPECT_EQ(error_of(call("pick_game_folder")),
              "Choose the game's own folder, not a drive or a top-level folder.");
    EXPECT_EQ(*call("pick_game_folder"), Json(nullptr));
    EXPECT_EQ(dialog.openings()[0].title, "Locate the game folder");
    EXPECT_EQ(games.chosen_folder(), std::nullopt);
}

TEST_F(Commands, RevealShowsThePendingThenTheRecordedFolder) {
    EXPECT_EQ(error_of(call("reveal_folder", Json{{"game", "cf1"}})),
              "This game is not installed on this PC.");
    EXPECT_EQ(error_of(call("reveal_folder", Json{{"game", "ow2"}})), "Unknown game.");

    fs::create_directories(top / "home/me/Games/first");
    games.set_pending("cf1", PendingInstall{top / "home/me/Games/first", {}});
    ASSERT_TRUE(call("reveal_folder", Json{{"game", "cf1"}}));

    fs::create_directories(top / "home/me/Games/recorded");
    ASSERT_TRUE(games.installs().record("cf1", top / "home/me/Games/recorded"));
    ASSERT_TRUE(call("reveal_folder", Json{{"game", "cf1"}}));
    EXPECT_EQ(reveal.shown(),
              (std::vector<fs::path>{top / "home/me/Games/first", top / "home/me/Games/recorded"}));

    fs::remove(top / "home/me/Games/recorded");
    EXPECT_EQ(error_of(call("reveal_folder", Json{{"game", "cf1"}})),
              "That folder does not exist.");

    fs::create_directories(top / "home/me/Games/recorded");
    reveal.fail_with("no file manager");
    EXPECT_EQ(error_of(call("reveal_folder", Json{{"game", "cf1"}})), "no file manager");
}

// Path parts that pass every rule comparing whole parts, yet name another place once the system
// reads them: it stops at a NUL ("..\0" is ".."), and control bytes have no place in a name.
const std::string kHostileParts[] = {"..\0"s, "ok\0/../.."s, "a\nb"s, "\x1b[0m"s};

// The refusal a command gave: its error, or the "error" member of an answer that reports
// refusals inside it.
std::string refusal_of(const Answer& answer) {
    if (!answer) {
        return answer.error();
    }
    const auto error = answer->find("error");
    return answer->is_object() && error != answer->end() && error->is_string()
               ? error->get<std::string>()
               : "<accepted: " + answer->dump() + ">";
}

// Every command that takes a folder or a file list: where a hostile part goes in its arguments,
// and the text of the rule the path would have broken.
struct PathCommand {
    const char* name;
    Json (*args)(const Commands& f, const std::string& part);
    std::string (*refusal)(const std::string& part);
};

const PathCommand kPathCommands[] = {
    {"folder_info",
     [](const Commands& f, const std::string& part) {
         return Json{{"game", "cf1"}, {"dir", f.at("home/me/Games/" + part)}};
     },
     [](const std::string&) { return std::string(kNotPlainFolder); }},
    {"folder_info",
     [](const Commands& f, const std::string& part) {
         return Json{{"game", nullptr}, {"dir", f.at("home/me/Games/" + part)}};
     },
     [](const std::string&) { return std::string(kNotPlainFolder); }},
    {"prepare_install_folder",
     [](const Commands& f, const std::string& part) {
         return Json{{"game", "cf1"}, {"dir", f.at("home/me/Games/" + part)}};
     },
     [](const std::string&) { return std::string(kNotPlainFolder); }},
};

TEST_F(Commands, APathWithAControlByteIsRefusedByEveryCommandThatTakesOne) {
    for (const PathCommand& command : kPathCommands) {
        for (const std::string& part : kHostileParts) {
            const Json args = command.args(*this, part);
            EXPECT_EQ(refusal_of(call(command.name, args)), command.refusal(part))
                << command.name << " " << args.dump();
        }
    }
    EXPECT_FALSE(fs::exists(top / "home/me/Games/ok"));
    EXPECT_TRUE(lockdown.locked().empty());

    // A picker's start folder is dropped; a picked folder is refused like a typed one.
    for (const std::string& part : kHostileParts) {
        call("pick_install_folder", Json{{"start", at("home/me/Games/" + part)}});
        EXPECT_EQ(dialog.openings().back().start, std::nullopt) << part;
        dialog.answer_next(std::optional<fs::path>(top / "home/me/Games" / part));
        EXPECT_EQ(error_of(call("pick_game_folder")), kNotPlainFolder) << part;
    }

    // A recorded folder the system would read as another one is no record to reveal.
    fs::create_directories(top / "home/me/Games/ok");
    fs::create_directories(top / "home/me/.local/share/tarnwick");
    std::ofstream(top / "home/me/.local/share/tarnwick/installs.json")
        << Json{{"cf1", at("home/me/Games/ok") + "\0x"s}}.dump();
    EXPECT_EQ(error_of(call("reveal_folder", Json{{"game", "cf1"}})), kNotInstalled);
    EXPECT_TRUE(reveal.shown().empty());
}

TEST_F(Commands, TokenPauseAndDefaultRoot) {
    EXPECT_EQ(*call("games_set_token", Json{{"token", "abc"}}), Json(nullptr));
    EXPECT_EQ(games.token(), "abc");
    EXPECT_EQ(*call("games_set_token", Json{{"token", nullptr}}), Json(nullptr));
    EXPECT_EQ(games.token(), std::nullopt);

    // A token that would write a header of its own is refused and the one held before is gone.
    for (const auto& bad : {"abc\r\nX-Admin: 1"s, "abc\n"s, "a\0b"s, "a\x7f"s}) {
        ASSERT_EQ(*call("games_set_token", Json{{"token", "kept"}}), Json(nullptr));
        EXPECT_EQ(error_of(call("games_set_token", Json{{"token", bad}})), UNSENDABLE_TOKEN_TEXT);
        EXPECT_EQ(games.token(), std::nullopt);
    }
    ASSERT_EQ(*call("games_set_token", Json{{"token", "tab\tand \xc3\xa9"}}), Json(nullptr));

    EXPECT_EQ(*call("game_pause", Json{{"game", "cf1"}}),
              Json(nullptr));  // nothing running: nothing changes
    auto job =
        games.begin_job("cf1", GameAction::Install, at("home/me/Games"), "cf1", JobKind::Install);
    auto stage = games.begin_job("brackenmoor", GameAction::Install, at("home/me/Games"),
                                 "brackenmoor#stage", JobKind::Stage);
    ASSERT_TRUE(job && stage);
    EXPECT_EQ(*call("game_pause", Json{{"game", "cf1"}}), Json(nullptr));
    EXPECT_EQ(*call("game_pause", Json{{"game", "brackenmoor"}}), Json(nullptr));
    EXPECT_TRUE(job->job.flag()->load());
    EXPECT_FALSE(stage->job.flag()->load());  // pre-release downloads have their own pause
    EXPECT_EQ(error_of(call("game_pause", Json{{"game", "Cf1"}})), "Unknown game.");

    EXPECT_EQ(*call("default_install_root"), Json(at("home/me/Tarnwick Games")));
}

}  // namespace
}  // namespace tw
