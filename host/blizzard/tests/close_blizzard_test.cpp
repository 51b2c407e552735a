/*
 * Runs close_blizzard_processes against a fake process table and a fake clock, so the waits can be
 * measured exactly. Each test adds processes with a chosen behaviour, makes the call, then checks
 * the returned names or refusal, the signals each process received and the time spent. Together
 * the tests fix a sequence: scan, ask to close, end what remains after 3 seconds, give up after 8,
 * and scan again for restarts.
 */
#include <gtest/gtest.h>

#include "blizzard/blizzard_processes.hpp"
#include "blizzard/close_blizzard.hpp"
#include "testing/fake_process_table.hpp"
#include "testing/fake_wait_clock.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using testing::FakeProcess;
using Names = std::vector<std::string>;

const std::string kInstall = "/home/ada/Tarnwick Games/ow1";
// The install folder lies inside the second entry. A path under "Tarnwick Games/OW1" therefore
// misses the first entry by letter case but is still kept by the second.
const Names kKeep = {kInstall, "/home/ada/Tarnwick Games", "/home/ada/.local/share/Tarnwick Games"};
const std::string kClient = "/home/ada/.wine/drive_c/Program Files (x86)/Battle.net/Battle.net.exe";
const std::string kOtherOverwatch = "/srv/old/Overwatch/_retail_/Overwatch.exe";

FakeProcess client() {
    return {"Battle.net.exe", kClient};
}
FakeProcess overwatch(std::string path = kOtherOverwatch) {
    return {"Overwatch.exe", path};
}

// Takes names that are already joined, so the joining itself is tested separately at the end.
std::string refusal(const std::string& names) {
    return "Close " + names +
           " before playing Overwatch 1. Tarnwick could not close it for you, so the game was not "
           "started.";
}

class CloseBlizzard : public ::testing::Test {
  protected:
    Result<Names> close() { return close_blizzard_processes(table, clock, kKeep); }

    testing::FakeProcessTable table;
    testing::FakeWaitClock clock;
};

// Even with nothing to close, a second scan is expected, but no time may pass.
TEST_F(CloseBlizzard, NothingRunningScansTwiceAndWaitsNot) {
    table.add({"bash", "/usr/bin/bash"});
    EXPECT_EQ(close(), Names{});
    EXPECT_EQ(table.scans(), 2);
    EXPECT_EQ(clock.elapsed(), 0s);
}

TEST_F(CloseBlizzard, ClientClosingOnRequestEndsTheGraceEarly) {
    const auto pid = table.add(client());
    EXPECT_EQ(close(), Names{"Battle.net"});
    EXPECT_EQ(table.record(pid).close_requests, 1);
    EXPECT_EQ(table.record(pid).terminations, 0);
    EXPECT_LT(clock.elapsed(), 3s);
}

// Overwatch is added first but reported last, since the order follows BLIZZARD_PROCESSES. The
// client and its browser share one display name, so three processes give two names.
TEST_F(CloseBlizzard, NamesComeInTableOrderEachOnce) {
    table.add(overwatch());
    table.add(client());
    table.add({"BlizzardBrowser.exe", "/home/ada/.wine/drive_c/Battle.net/BlizzardBrowser.exe"});
    EXPECT_EQ(close(), (Names{"Battle.net", "Overwatch"}));
}

TEST_F(CloseBlizzard, WhatIgnoresTheRequestIsEndedAfterTheGrace) {
    FakeProcess stubborn = client();
    stubborn.closes_on_request = false;
    const auto pid = table.add(stubborn);
    EXPECT_EQ(close(), Names{"Battle.net"});
    EXPECT_EQ(table.record(pid).terminations, 1);
    EXPECT_EQ(clock.elapsed(), 3s);
}

// The 8 seconds are the total for the call, including the 3 second grace before termination.
TEST_F(CloseBlizzard, WhatCannotBeEndedFailsWhenTheBudgetIsSpent) {
    FakeProcess immortal = overwatch();
    immortal.closes_on_request = false;
    immortal.dies_on_terminate = false;
    table.add(immortal);
    EXPECT_EQ(close(), fail(refusal("Overwatch")));
    EXPECT_EQ(clock.elapsed(), 8s);
}

// The full budget is spent waiting before the refusal, but neither a close request nor a
// termination is sent.
TEST_F(CloseBlizzard, AnotherUsersProgramIsWaitedForNeverSignalled) {
    FakeProcess theirs = client();
    theirs.other_user = true;
    const auto pid = table.add(theirs);
    EXPECT_EQ(close(), fail(refusal("Battle.net")));
    EXPECT_EQ(table.record(pid).close_requests, 0);
    EXPECT_EQ(table.record(pid).terminations, 0);
    EXPECT_EQ(clock.elapsed(), 8s);
}

// The client could have been closed, and it was added first. Its zero requests show that blocked
// processes are settled before any signal goes out.
TEST_F(CloseBlizzard, OverwatchWithoutAReadablePathBlocksBeforeAnythingIsClosed) {
    const auto other = table.add(client());
    table.add({"Overwatch.exe", std::nullopt});
    EXPECT_EQ(close(), fail(refusal("Overwatch")));
    EXPECT_EQ(table.record(other).close_requests, 0);
}

// A client is recognised by name alone, so a missing path does not protect it. An auxiliary
// program needs a matching folder, so without a path it is left running, and the call still
// succeeds.
TEST_F(CloseBlizzard, UnreadablePathsOfTheOtherKinds) {
    const auto unread_client = table.add({"battle.net.exe", std::nullopt});
    const auto unread_agent = table.add({"Agent.exe", std::nullopt});
    EXPECT_EQ(close(), Names{"Battle.net"});
    EXPECT_EQ(table.record(unread_client).close_requests, 1);
    EXPECT_EQ(table.record(unread_agent).close_requests, 0);
}

// Three scans are the limit in both halves: with one restart the call succeeds at the third, with
// two it fails there.
TEST_F(CloseBlizzard, ARestartIsClosedAgainASecondRestartFails) {
    FakeProcess once = client();
    once.restarts = 1;
    table.add(once);
    EXPECT_EQ(close(), Names{"Battle.net"});
    EXPECT_EQ(table.scans(), 3);

    testing::FakeProcessTable again;
    FakeProcess twice = client();
    twice.restarts = 2;
    again.add(twice);
    EXPECT_EQ(close_blizzard_processes(again, clock, kKeep), fail(refusal("Battle.net")));
    EXPECT_EQ(again.scans(), 3);
}

TEST_F(CloseBlizzard, WhichProgramsAreLeftAlone) {
    struct Case {
        FakeProcess process;
        bool closed;
    };
    // Program names match after trimming spaces and ignoring case. The folder that marks an
    // auxiliary program also ignores case and need not be the direct parent, as the Battle.NET row
    // shows.
    const Case cases[] = {
        {overwatch(kInstall + "/Overwatch/_retail_/Overwatch.exe"), false},
        {overwatch("/home/ada/Tarnwick Games/other/Overwatch.exe"), false},
        {overwatch("/home/ada/.local/share/Tarnwick Games/x/OverwatchLauncher.exe"), false},
        // Kept folders are compared exactly: another letter case or a longer name is outside.
        {overwatch("/home/ada/Tarnwick Games/OW1/Overwatch.exe"), false},
        {overwatch("/home/ada/tarnwick games/ow1/Overwatch.exe"), true},
        {overwatch("/home/ada/Tarnwick Games2/Overwatch.exe"), true},
        {{"agent.exe", "/home/ada/.wine/drive_c/ProgramData/Battle.NET/Agent/agent.exe"}, true},
        {{"Agent.exe", "/home/ada/.wine/drive_c/Blizzard App/Agent.exe"}, true},
        {{"agent.exe", "/home/ada/tools/agent.exe"}, false},
        {{"agent.exe", "/home/ada/battle.net"}, false},  // the program's own name is no folder
        {{"BlizzardError.exe", "/opt/Blizzard Entertainment/BlizzardError.exe"}, true},
        {{"  OVERWATCH.EXE ", "/srv/x/OVERWATCH.EXE"}, true},
        {{"Overwatch.exe.bak", "/srv/x/Overwatch.exe.bak"}, false},
    };
    for (const Case& c : cases) {
        testing::FakeProcessTable one;
        const auto pid = one.add(c.process);
        const auto result = close_blizzard_processes(one, clock, kKeep);
        ASSERT_TRUE(result) << c.process.path.value_or("-");
        // Dereferencing the path relies on every row having one; a row without it would need
        // another message here.
        EXPECT_EQ(one.record(pid).close_requests, c.closed ? 1 : 0) << *c.process.path;
        EXPECT_EQ(result->empty(), !c.closed) << *c.process.path;
    }
}

// The pid changes hands between the scan and the close request. The new owner must get no signal,
// and the vanished client is not reported as closed.
TEST_F(CloseBlizzard, APidGivenToAnotherProcessIsNeverSignalled) {
    const auto pid = table.add(client());
    bool reused = false;
    // The flag limits the swap to the first scan, as the hook can run again on later ones.
    table.after_scan = [&](const std::vector<ProcessEntry>&) {
        if (!reused) {
            reused = true;
            table.reuse_pid(pid, {"bash", "/usr/bin/bash"});
        }
    };
    EXPECT_EQ(close(), Names{});
    EXPECT_EQ(table.record(pid).entry.name, "bash");
    EXPECT_EQ(table.record(pid).close_requests, 0);
    EXPECT_EQ(table.record(pid).terminations, 0);
}

TEST(CloseFailedMessage, JoinsTheNames) {
    EXPECT_EQ(close_failed_message({"Battle.net"}), refusal("Battle.net"));
    EXPECT_EQ(close_failed_message({"Battle.net", "Overwatch"}),
              refusal("Battle.net and Overwatch"));
    EXPECT_EQ(close_failed_message({"A", "B", "C"}), refusal("A, B and C"));
    // The repeated name is reported once, and "x" is dropped because it is no display name in the
    // table.
    EXPECT_EQ(blizzard_names({"Overwatch", "Battle.net", "Overwatch", "x"}),
              (Names{"Battle.net", "Overwatch"}));
}

}  // namespace
}  // namespace tw
