/*
 * Checks the rules that decide whether an action on a game may go ahead, first as a plain function
 * of a given state, then through the shared object that gathers that state. game_refusal takes a
 * GameStatus and answers with the recorded folder or one refusal message. check_game builds on the
 * same messages, but reads the install records, jobs and running marks held by Games. begin_job
 * and begin_start also reserve the game, and the reservation lasts as long as the returned object.
 * That is why many tests keep results in named variables or inner blocks: scope decides when a
 * game becomes free again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "games/game_guard.hpp"
#include "games/games_state.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

using Action = GameAction;

// UnknownGameComesFirstForEveryAction walks this list, so an action left out here would skip that
// check without failing.
constexpr Action kAll[] = {
    Action::Install,  Action::Launch,     Action::Move,   Action::Uninstall, Action::Reveal,
    Action::Shortcut, Action::QuickCheck, Action::Locate, Action::Control,   Action::FolderCheck};

// The messages as std::string, the type that outcome returns and that the table rows below store.
const std::string kBusyText(kBusy);
const std::string kNotInstalledText(kNotInstalled);
const std::string kCloseText(kCloseFirst);
const std::string kRunningText(kAlreadyRunning);
const std::string kFolderText(kNotPlainFolder);

// Folds the result into one string, "ok" or the refusal message, so that a table cell can hold
// either. The default folder satisfies the folder rule, which lets a test about states leave it
// out.
std::string outcome(std::string_view game, Action action, const GameStatus& status,
                    std::optional<std::string_view> folder = "/home/me/Games/cf1") {
    const auto result = game_refusal(game, action, status, folder);
    return result ? "ok" : result.error();
}

// Each column is one state of the game; each row the expected answer of one action.
TEST(GameGuard, EveryActionAgainstEveryState) {
    // The values are the recorded folder, then the busy, running and starting marks; those left
    // out stay unset.
    const GameStatus idle{};
    const GameStatus installed{std::filesystem::path("/g/cf1"), false, false};
    const GameStatus busy{std::filesystem::path("/g/cf1"), true, false};
    const GameStatus running{std::filesystem::path("/g/cf1"), false, true};
    // With both marks set the rows expect the busy message, so a job is reported ahead of a
    // running game.
    const GameStatus both{std::filesystem::path("/g/cf1"), true, true};
    // Separates the order of two checks: Launch, Move and Uninstall must answer "not installed"
    // although a job is active, while Install, which needs no record, must answer "busy".
    const GameStatus busy_uninstalled{std::nullopt, true, false};
    // A launch checking the files: nothing may replace them, the launch meets its own mark.
    const GameStatus starting{std::filesystem::path("/g/cf1"), false, false, true};

    struct Row {
        Action action;
        std::string idle, installed, busy, running, both, busy_uninstalled, starting;
    };
    const std::string ok = "ok";
    // Read a row across to see how strict an action is. Move, for example, passes in one state,
    // installed and otherwise quiet, while Reveal asks for nothing but a recorded folder and
    // Locate passes everywhere.
    const Row rows[] = {
        {Action::Install, ok, ok, kBusyText, kCloseText, kBusyText, kBusyText, kCloseText},
        {Action::Launch, kNotInstalledText, ok, kBusyText, kRunningText, kBusyText,
         kNotInstalledText, ok},
        {Action::Move, kNotInstalledText, ok, kBusyText, kCloseText, kBusyText, kNotInstalledText,
         kCloseText},
        {Action::Uninstall, kNotInstalledText, ok, kBusyText, kCloseText, kBusyText,
         kNotInstalledText, kCloseText},
        {Action::Reveal, kNotInstalledText, ok, ok, ok, ok, kNotInstalledText, ok},
        {Action::Shortcut, kNotInstalledText, ok, ok, ok, ok, kNotInstalledText, ok},
        {Action::QuickCheck, kNotInstalledText, ok, ok, ok, ok, kNotInstalledText, ok},
        {Action::Locate, ok, ok, ok, ok, ok, ok, ok},
        {Action::Control, ok, ok, ok, ok, ok, ok, ok},
        {Action::FolderCheck, ok, ok, ok, ok, ok, ok, ok},
    };
    for (const Row& row : rows) {
        // The action's number is added to each failure message, because the compared strings alone
        // would not tell which row broke.
        const auto code = static_cast<int>(row.action);
        EXPECT_EQ(outcome("cf1", row.action, idle), row.idle) << code;
        EXPECT_EQ(outcome("cf1", row.action, installed), row.installed) << code;
        EXPECT_EQ(outcome("cf1", row.action, busy), row.busy) << code;
        EXPECT_EQ(outcome("cf1", row.action, running), row.running) << code;
        EXPECT_EQ(outcome("cf1", row.action, both), row.both) << code;
        EXPECT_EQ(outcome("cf1", row.action, busy_uninstalled), row.busy_uninstalled) << code;
        EXPECT_EQ(outcome("cf1", row.action, starting), row.starting) << code;
    }
}

// The id differs from a known one by case alone, so ids are matched exactly. State and folder are
// chosen to be refused as well where an action looks at them; getting the id message anyway shows
// that the id is checked first.
TEST(GameGuard, UnknownGameComesFirstForEveryAction) {
    const GameStatus both{std::filesystem::path("/g"), true, true};
    for (Action action : kAll) {
        EXPECT_EQ(outcome("CF1", action, both, "//server/share"), "Unknown game.")
            << static_cast<int>(action);
    }
}

TEST(GameGuard, FolderFormRule) {
    const GameStatus idle{};
    struct Case {
        std::string_view game;
        Action action;
        std::optional<std::string_view> folder;
        bool passes;
    };
    // Spaces and tabs around a path are tolerated, while a missing, relative or network-style path
    // is refused. The Move case also fixes an order: the game is idle and not installed, yet the
    // folder message is expected, so the folder's form is judged before the install record.
    const Case cases[] = {
        {"", Action::FolderCheck, "/home/me/Games", true},
        {"", Action::FolderCheck, "  /home/me/Games \t", true},
        {"", Action::FolderCheck, "//server/share", false},
        {"", Action::FolderCheck, std::nullopt, false},
        {"cf1", Action::Install, std::nullopt, false},
        {"cf1", Action::Move, "relative/folder", false},
        {"brackenmoor", Action::Locate, "\\\\server\\share", false},
        {"cf1", Action::Control, std::nullopt, true},  // no folder rule
        {"cf1", Action::Install, "/home/me/Games", true},
    };
    for (const Case& c : cases) {
        const auto result = game_refusal(c.game, c.action, idle, c.folder);
        EXPECT_EQ(result.has_value(), c.passes) << c.game << " " << static_cast<int>(c.action);
        // error() may be read only when there is no value, hence the condition.
        if (!result) {
            EXPECT_EQ(result.error(), kFolderText);
        }
    }
    // The empty id is allowed only for the folder check.
    EXPECT_EQ(outcome("", Action::Locate, idle), "Unknown game.");
}

// The value of a pass is the folder in the record, not the one in the request: the install below
// asks for "/g/x", has no record, and gets an empty optional.
TEST(GameGuard, SuccessCarriesTheRecordedFolder) {
    const GameStatus installed{std::filesystem::path("/g/cf1"), false, false};
    const auto result = game_refusal("cf1", Action::Reveal, installed, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::filesystem::path("/g/cf1"));
    EXPECT_EQ(*game_refusal("cf1", Action::Install, {}, "/g/x"), std::nullopt);
}

// Members are built in order, so the temporary folder exists before games takes its path. Each
// test gets a new fixture and starts with no records, jobs or marks.
struct GamesFixture : ::testing::Test {
    testing::TempDir dir;
    Games games{dir.path() / "data" / "installs.json"};
};

TEST_F(GamesFixture, CheckGameReadsInstallsJobsAndRunning) {
    EXPECT_EQ(check_game(games, "cf1", Action::Launch, std::nullopt).error(), kNotInstalledText);
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    EXPECT_EQ(*check_game(games, "cf1", Action::Launch, std::nullopt),
              std::filesystem::path("/g/cf1"));

    // A pre-release download runs under "<id>#stage" and does not make the game busy.
    auto stage = games.begin_job("cf1", Action::Install, "/g/cf1", "cf1#stage", JobKind::Stage);
    // The pass stays in scope to the end of the test, so the checks below run while the download
    // still holds its key.
    ASSERT_TRUE(stage);
    EXPECT_TRUE(check_game(games, "cf1", Action::Install, "/g/cf1"));

    // From here the refusal comes from the running mark; the install record is unchanged, which is
    // why the launch passes again after mark_exited.
    games.mark_running("cf1");
    EXPECT_EQ(check_game(games, "cf1", Action::Launch, std::nullopt).error(), kRunningText);
    EXPECT_EQ(games.running_count(), 1u);
    games.mark_exited("cf1");
    EXPECT_EQ(games.running_count(), 0u);
    EXPECT_TRUE(check_game(games, "cf1", Action::Launch, std::nullopt));
}

TEST_F(GamesFixture, AJobHoldsTheGameBusyUntilItsLeaseEnds) {
    {
        // The inner block bounds the life of this pass; leaving it ends the job without an
        // explicit call.
        auto first = games.begin_job("cf1", Action::Install, "/g/cf1", "cf1", JobKind::Install);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->job.flag()->load());
        EXPECT_EQ(
            games.begin_job("cf1", Action::Install, "/g/cf1", "cf1", JobKind::Install).error(),
            kBusyText);
        // The same "#stage" key twice would share one entry: the second is busy too.
        auto stage = games.begin_job("cf1", Action::Install, "/g/cf1", "cf1#stage", JobKind::Stage);
        ASSERT_FALSE(stage);  // the game id itself is busy
        // pause_job finds the job by key and raises the flag that the pass also exposes. The job
        // is not ended by this: its entry stays until the pass goes away.
        EXPECT_TRUE(games.pause_job("cf1"));
        EXPECT_TRUE(first->job.flag()->load());
        EXPECT_TRUE(check_game(games, "brackenmoor", Action::Install, "/g/bm"));
    }
    // With the pass gone its entry is gone too: there is no flag to hand out and nothing to pause.
    EXPECT_EQ(games.job_flag("cf1"), nullptr);
    EXPECT_FALSE(games.pause_job("cf1"));
    auto stage = games.begin_job("cf1", Action::Install, "/g/cf1", "cf1#stage", JobKind::Stage);
    ASSERT_TRUE(stage);
    // A second download under the same key gets its own message rather than the general busy one,
    // and the refused attempt adds no entry, so one flag remains.
    EXPECT_EQ(
        games.begin_job("cf1", Action::Install, "/g/cf1", "cf1#stage", JobKind::Stage).error(),
        kStageRunning);
    EXPECT_EQ(games.stage_flags().size(), 1u);
}

// Each job names what it does; a running pre-release download keeps away what would delete or
// replace its folder.
TEST_F(GamesFixture, JobsRecordTheirKindAndAPreReleaseDownloadHoldsOffFolderChanges) {
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    auto stage = games.begin_job("cf1", Action::Install, "/g/cf1", "cf1#stage", JobKind::Stage);
    auto other =
        games.begin_job("brackenmoor", Action::Install, "/g/bm", "brackenmoor", JobKind::Install);
    ASSERT_TRUE(stage && other);
    const auto jobs = games.jobs();
    // The list comes in key order, not in start order: "brackenmoor" began second but stands
    // first.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].key, "brackenmoor");
    EXPECT_EQ(jobs[0].kind, JobKind::Install);
    EXPECT_EQ(jobs[1].key, "cf1#stage");
    EXPECT_EQ(jobs[1].kind, JobKind::Stage);

    // The job key here is "cf1", not "cf1#stage", so the refusal comes from looking for a download
    // of the same game and not from a clash of keys.
    EXPECT_EQ(games.begin_job("cf1", Action::Move, "/g/new", "cf1", JobKind::Move).error(),
              kBusyText);
    EXPECT_EQ(
        games.begin_job("cf1", Action::Uninstall, std::nullopt, "cf1", JobKind::Uninstall).error(),
        kBusyText);
    // Action, folder and key are the same as in the permitted call below; the job kind alone makes
    // the difference.
    EXPECT_EQ(games.begin_job("cf1", Action::Install, "/g/cf1", "cf1", JobKind::Apply).error(),
              kStageRunning);
    // An update or a verify may run beside it: it writes the install, not the staging folder.
    EXPECT_TRUE(games.begin_job("cf1", Action::Install, "/g/cf1", "cf1", JobKind::Install));
    // Ends the download's hold early, while the variable is still in scope. The install above
    // needs no such call: its pass was a temporary and ended with its own statement, otherwise the
    // uninstall below would be refused as busy.
    stage->job.release();
    EXPECT_TRUE(games.begin_job("cf1", Action::Uninstall, std::nullopt, "cf1", JobKind::Uninstall));
}

// A record wins over a pending install of the same game, so "/g/elsewhere" does not appear.
// "cf1.beta" has no record, so its pending folder is used.
TEST_F(GamesFixture, FoldersInUseAddTheFolderOfAFirstInstall) {
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    games.set_pending("cf1", PendingInstall{"/g/elsewhere", {}});
    games.set_pending("cf1.beta", PendingInstall{"/g/beta", {"a"}});
    EXPECT_EQ(games.folders_in_use(), (Installs{{"cf1", "/g/cf1"}, {"cf1.beta", "/g/beta"}}));
}

TEST_F(GamesFixture, ALaunchAndAnInstallNeverBothPass) {
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    {
        // The start mark is held by this variable, so the block's end clears it and the move below
        // can begin.
        auto mark = games.begin_start("cf1");
        ASSERT_TRUE(mark);
        EXPECT_EQ(
            games.begin_job("cf1", Action::Install, "/g/cf1", "cf1", JobKind::Install).error(),
            kCloseText);
        EXPECT_EQ(games.begin_job("cf1", Action::Uninstall, std::nullopt, "cf1", JobKind::Uninstall)
                      .error(),
                  kCloseText);
    }
    auto job = games.begin_job("cf1", Action::Move, "/g/other", "cf1", JobKind::Move);
    ASSERT_TRUE(job);
    EXPECT_EQ(games.begin_start("cf1").error(), kBusyText);
    // The refused start must leave no mark behind, or later jobs on the game would be turned away.
    EXPECT_FALSE(games.any_starting());

    for (int round = 0; round < 50; ++round) {
        // Both threads spin on this flag so that their attempts begin close together; a thread's
        // start-up time would otherwise tend to decide the winner.
        std::atomic<bool> go{false};
        // The winner's hold is moved out here so that it outlives its thread. Kept inside the
        // lambda it would end at once, and the other side could then pass in turn. Each variable
        // is written by one thread and read after both joins, and both are cleared at the end of
        // the round.
        std::optional<ReleaseStarting> mark;
        std::optional<GuardPass> pass;
        std::thread launch([&] {
            while (!go.load()) {
            }
            if (auto m = games.begin_start("brackenmoor")) {
                mark = std::move(*m);
            }
        });
        std::thread install([&] {
            while (!go.load()) {
            }
            if (auto p = games.begin_job("brackenmoor", Action::Install, "/g/bm", "brackenmoor",
                                         JobKind::Install)) {
                pass = std::move(*p);
            }
        });
        // A launch needs a record. Without this line it would be refused as not installed and the
        // race would prove nothing.
        ASSERT_TRUE(games.installs().record("brackenmoor", "/g/bm"));
        go = true;
        launch.join();
        install.join();
        // Unequal means exactly one side passed: two winners fail the round, and so does a round
        // without a winner.
        ASSERT_NE(mark.has_value(), pass.has_value()) << "round " << round;
    }
}

TEST_F(GamesFixture, TwoOperationsStartingTogetherNeverBothPass) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> passed{0};
        std::atomic<bool> go{false};
        // One slot per thread, so the threads write without a lock. The winner's pass must live
        // until all have tried, or a slow thread could pass rightly after it ended and the count
        // would reach 2.
        std::vector<GuardPass> kept(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, i] {
                while (!go.load()) {
                }
                auto pass = games.begin_job("brackenmoor", Action::Install, "/g/bm", "brackenmoor",
                                            JobKind::Install);
                if (pass) {
                    ++passed;
                    kept[i] = std::move(*pass);
                }
            });
        }
        go = true;
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(passed.load(), 1) << "round " << round;
    }
}

TEST_F(GamesFixture, StartingPendingAndChosenFolder) {
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    {
        auto mark = games.begin_start("cf1");
        ASSERT_TRUE(mark);
        // A second start meets the first one's mark and gets a message of its own, not the busy
        // one.
        EXPECT_EQ(games.begin_start("cf1").error(), kAlreadyStarting);
        EXPECT_TRUE(games.any_starting());
    }
    EXPECT_FALSE(games.any_starting());
    ASSERT_TRUE(games.installs().forget("cf1"));

    games.set_pending("cf1", PendingInstall{"/g/cf1", {"a", "b"}});
    // The pending install is offered here because the record was forgotten above. Recording the
    // game again hides it from this call but does not delete it, as pending_of shows.
    ASSERT_TRUE(games.pending_if_unrecorded("cf1"));
    ASSERT_TRUE(games.installs().record("cf1", "/g/cf1"));
    EXPECT_FALSE(games.pending_if_unrecorded("cf1"));
    EXPECT_TRUE(games.pending_of("cf1"));

    games.set_chosen_folder(std::filesystem::path("/g"));
    // Taking the folder also clears it, so one choice serves one request.
    EXPECT_EQ(games.take_chosen_folder(), std::filesystem::path("/g"));
    EXPECT_EQ(games.chosen_folder(), std::nullopt);
}

}  // namespace
}  // namespace tw
