/*
 * Runs the closing routine against a fake process table and a fake clock, so the tests can count
 * scans, close requests and terminations and can check waiting times exactly without real delays.
 * A test adds processes with chosen behaviour, calls close() and compares the returned names or
 * refusal with what the table recorded. The default timing applies: 8 seconds of budget, 3 of
 * grace, a 100 ms poll and two rounds before the final scan.
 */
#include <gtest/gtest.h>

#include "greyfold/close_greyfold.hpp"
#include "greyfold/greyfold_processes.hpp"
#include "testing/fake_process_table.hpp"
#include "testing/fake_wait_clock.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using testing::FakeProcess;
using Names = std::vector<std::string>;

const std::string kInstall = "/home/ada/Tarnwick Games/cf1";
// The install folder lies inside the second entry, so a path can be kept by the parent even where
// it misses the first entry.
const Names kKeep = {kInstall, "/home/ada/Tarnwick Games", "/home/ada/.local/share/Tarnwick Games"};
const std::string kClient =
    "/home/ada/.wine/drive_c/Program Files (x86)/Lanternhall/Lanternhall.exe";
const std::string kOtherCairnfall = "/srv/old/Cairnfall/_live_/Cairnfall.exe";

FakeProcess client() {
    return {"Lanternhall.exe", kClient};
}
FakeProcess cairnfall(std::string path = kOtherCairnfall) {
    return {"Cairnfall.exe", path};
}

// Spelled out here instead of calling close_failed_message, so a change to the wording shows up as
// a failing test.
std::string refusal(const std::string& names) {
    return "Close " + names +
           " before playing Cairnfall 1. Tarnwick could not close it for you, so the game was not "
           "started.";
}

class CloseGreyfold : public ::testing::Test {
  protected:
    Result<Names> close() { return close_greyfold_processes(table, clock, kKeep); }

    testing::FakeProcessTable table;
    testing::FakeWaitClock clock;
};

TEST_F(CloseGreyfold, NothingRunningScansTwiceAndWaitsNot) {
    table.add({"bash", "/usr/bin/bash"});
    EXPECT_EQ(close(), Names{});
    // One scan for the first round, which finds nothing and leaves the loop, and one final scan.
    EXPECT_EQ(table.scans(), 2);
    EXPECT_EQ(clock.elapsed(), 0s);
}

TEST_F(CloseGreyfold, ClientClosingOnRequestEndsTheGraceEarly) {
    const auto pid = table.add(client());
    EXPECT_EQ(close(), Names{"Lanternhall"});
    EXPECT_EQ(table.record(pid).close_requests, 1);
    EXPECT_EQ(table.record(pid).terminations, 0);
    // The wait polls and stops once the process has ended, so a cooperative program does not cost
    // the full grace.
    EXPECT_LT(clock.elapsed(), 3s);
}

TEST_F(CloseGreyfold, NamesComeInTableOrderEachOnce) {
    table.add(cairnfall());
    table.add(client());
    table.add({"GreyfoldBrowser.exe", "/home/ada/.wine/drive_c/Lanternhall/GreyfoldBrowser.exe"});
    EXPECT_EQ(close(), (Names{"Lanternhall", "Cairnfall"}));
}

TEST_F(CloseGreyfold, WhatIgnoresTheRequestIsEndedAfterTheGrace) {
    FakeProcess stubborn = client();
    stubborn.closes_on_request = false;
    const auto pid = table.add(stubborn);
    EXPECT_EQ(close(), Names{"Lanternhall"});
    EXPECT_EQ(table.record(pid).terminations, 1);
    // The whole grace passes, but none after it: the process is gone right after terminate, so the
    // second wait ends without sleeping.
    EXPECT_EQ(clock.elapsed(), 3s);
}

TEST_F(CloseGreyfold, WhatCannotBeEndedFailsWhenTheBudgetIsSpent) {
    FakeProcess immortal = cairnfall();
    immortal.closes_on_request = false;
    immortal.dies_on_terminate = false;
    table.add(immortal);
    EXPECT_EQ(close(), fail(refusal("Cairnfall")));
    // 3 seconds of grace and then the remaining 5 waiting for the termination to take effect. The
    // refusal comes in the first round, so no second one starts.
    EXPECT_EQ(clock.elapsed(), 8s);
}

// Without a handle there is nothing to ask or end, yet the process still holds up the launch, so
// both waits run out and use the full 8 seconds.
TEST_F(CloseGreyfold, AnotherUsersProgramIsWaitedForNeverSignalled) {
    FakeProcess theirs = client();
    theirs.other_user = true;
    const auto pid = table.add(theirs);
    EXPECT_EQ(close(), fail(refusal("Lanternhall")));
    EXPECT_EQ(table.record(pid).close_requests, 0);
    EXPECT_EQ(table.record(pid).terminations, 0);
    EXPECT_EQ(clock.elapsed(), 8s);
}

TEST_F(CloseGreyfold, CairnfallWithoutAReadablePathBlocksBeforeAnythingIsClosed) {
    const auto other = table.add(client());
    table.add({"Cairnfall.exe", std::nullopt});
    EXPECT_EQ(close(), fail(refusal("Cairnfall")));
    // The client was found first and could have been closed, but a blocked scan empties the list,
    // so it is left untouched.
    EXPECT_EQ(table.record(other).close_requests, 0);
}

// A client is closed on its name alone, whereas an agent without a path cannot be shown to lie in
// a client folder and is ignored. Neither blocks the launch.
TEST_F(CloseGreyfold, UnreadablePathsOfTheOtherKinds) {
    const auto unread_client = table.add({"lanternhall.exe", std::nullopt});
    const auto unread_agent = table.add({"Agent.exe", std::nullopt});
    EXPECT_EQ(close(), Names{"Lanternhall"});
    EXPECT_EQ(table.record(unread_client).close_requests, 1);
    EXPECT_EQ(table.record(unread_agent).close_requests, 0);
}

TEST_F(CloseGreyfold, ARestartIsClosedAgainASecondRestartFails) {
    FakeProcess once = client();
    once.restarts = 1;
    table.add(once);
    EXPECT_EQ(close(), Names{"Lanternhall"});
    // Round one closes the original, round two the restarted copy, and the third scan finds
    // nothing. The name is reported once although two processes were closed.
    EXPECT_EQ(table.scans(), 3);

    testing::FakeProcessTable again;
    FakeProcess twice = client();
    twice.restarts = 2;
    again.add(twice);
    // The clock has already moved on from the first call, which does no harm because the budget
    // counts from the start of each call. Here both rounds succeed and the final scan finds the
    // third copy, hence the refusal after three scans.
    EXPECT_EQ(close_greyfold_processes(again, clock, kKeep), fail(refusal("Lanternhall")));
    EXPECT_EQ(again.scans(), 3);
}

TEST_F(CloseGreyfold, WhichProgramsAreLeftAlone) {
    struct Case {
        FakeProcess process;
        bool closed;
    };
    // The row with CF1 in capitals is left alone only because its parent, Tarnwick Games, is kept
    // as well. In the next row the parent differs in case too, so nothing covers it. The agent
    // rows show the folder rule: a client folder anywhere above the file counts, in any letter
    // case.
    const Case cases[] = {
        {cairnfall(kInstall + "/Cairnfall/_live_/Cairnfall.exe"), false},
        {cairnfall("/home/ada/Tarnwick Games/other/Cairnfall.exe"), false},
        {cairnfall("/home/ada/.local/share/Tarnwick Games/x/CairnfallLauncher.exe"), false},
        // Kept folders are compared exactly: another letter case or a longer name is outside.
        {cairnfall("/home/ada/Tarnwick Games/CF1/Cairnfall.exe"), false},
        {cairnfall("/home/ada/tarnwick games/cf1/Cairnfall.exe"), true},
        {cairnfall("/home/ada/Tarnwick Games2/Cairnfall.exe"), true},
        {{"agent.exe", "/home/ada/.wine/drive_c/ProgramData/LanternHALL/Agent/agent.exe"}, true},
        {{"Agent.exe", "/home/ada/.wine/drive_c/Greyfold App/Agent.exe"}, true},
        {{"agent.exe", "/home/ada/tools/agent.exe"}, false},
        {{"agent.exe", "/home/ada/lanternhall"}, false},  // the program's own name is no folder
        {{"GreyfoldError.exe", "/opt/Greyfold Entertainment/GreyfoldError.exe"}, true},
        {{"  CAIRNFALL.EXE ", "/srv/x/CAIRNFALL.EXE"}, true},
        {{"Cairnfall.exe.bak", "/srv/x/Cairnfall.exe.bak"}, false},
    };
    for (const Case& c : cases) {
        // A table of its own for each row, so that a process left running by one case is not seen
        // by the next.
        testing::FakeProcessTable one;
        const auto pid = one.add(c.process);
        const auto result = close_greyfold_processes(one, clock, kKeep);
        ASSERT_TRUE(result) << c.process.path.value_or("-");
        EXPECT_EQ(one.record(pid).close_requests, c.closed ? 1 : 0) << *c.process.path;
        EXPECT_EQ(result->empty(), !c.closed) << *c.process.path;
    }
}

TEST_F(CloseGreyfold, APidGivenToAnotherProcessIsNeverSignalled) {
    const auto pid = table.add(client());
    bool reused = false;
    // The hook swaps the process between the scan and the opening, the moment at which a pid could
    // come to mean something else. The flag limits this to the first scan, so the final scan sees
    // bash as an ordinary process.
    table.after_scan = [&](const std::vector<ProcessEntry>&) {
        if (!reused) {
            reused = true;
            table.reuse_pid(pid, {"bash", "/usr/bin/bash"});
        }
    };
    // The scan had matched the client outside the kept folders, so an empty result means that
    // opening it reported the process as gone.
    EXPECT_EQ(close(), Names{});
    EXPECT_EQ(table.record(pid).entry.name, "bash");
    EXPECT_EQ(table.record(pid).close_requests, 0);
    EXPECT_EQ(table.record(pid).terminations, 0);
}

TEST(CloseFailedMessage, JoinsTheNames) {
    EXPECT_EQ(close_failed_message({"Lanternhall"}), refusal("Lanternhall"));
    EXPECT_EQ(close_failed_message({"Lanternhall", "Cairnfall"}),
              refusal("Lanternhall and Cairnfall"));
    EXPECT_EQ(close_failed_message({"A", "B", "C"}), refusal("A, B and C"));
    // Names that are not in the table, such as x, are dropped, and the order of the input plays no
    // part.
    EXPECT_EQ(greyfold_names({"Cairnfall", "Lanternhall", "Cairnfall", "x"}),
              (Names{"Lanternhall", "Cairnfall"}));
}

}  // namespace
}  // namespace tw
