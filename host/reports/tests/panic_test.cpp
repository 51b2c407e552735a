/*
 * Checks how a fault becomes a report: first the texts built from message, place, thread name and
 * backtrace, then the installed hook from end to end. A panic ends the process, so each hook test
 * faults inside EXPECT_EXIT; the parent matches the exit status and stderr, then lists the folder
 * the child wrote to. That folder on disk is the only way back, since what a child changes in
 * memory never reaches the parent.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <stdexcept>
#include <thread>

#include "common/clock.hpp"
#include "common/panic.hpp"
#include "common/thread_name.hpp"
#include "process_reports.hpp"
#include "reports/report_panic.hpp"
#include "reports/report_queue.hpp"

namespace tw::reports {
namespace {

using test::lines;

// Every fault of these tests is raised at one place.
const std::source_location kSite = std::source_location::current();
[[noreturn]] void panic_here(std::string_view message) {
    tw::panic(message, kSite);
}

const std::string kLocation = std::string(kSite.file_name()) + ":" + std::to_string(kSite.line());

// list_queue also deletes expired and unreadable files, so a badly written report shows up here as
// a missing one.
std::vector<Report> stored(const std::filesystem::path& dir) {
    std::vector<Report> out;
    for (const auto& e : list_queue(dir, now_unix_secs()))
        out.push_back(e.content.body);
    return out;
}

TEST(PanicTexts, SummaryTakesTheFirstLineLogTakesAll) {
    const auto one = panic_texts("boom", "src/x.cpp:42", "main", "  0: frame\n");
    EXPECT_EQ(one.summary, "panicked at src/x.cpp:42: boom");
    EXPECT_EQ(lines(one.log)[3], "thread: main");
    const auto many = panic_texts("first\r\nsecond", "a.cpp:1", "w", "");
    EXPECT_EQ(many.summary, "panicked at a.cpp:1: first");
    // The log keeps the message's carriage return, which the summary drops; an empty backtrace
    // leaves the blank line as the end.
    EXPECT_EQ(many.log, "panicked at a.cpp:1:\nfirst\r\nsecond\n\nthread: w\n\n");
    EXPECT_EQ(panic_texts("", "a.cpp:1", "w", "").summary, "panicked at a.cpp:1: ");
}

// Each fault runs in a child process; the parent reads the report the child left behind.
class PanicHookTest : public ::testing::Test {
  protected:
    // Also switches reports back on after a test that turned them off.
    void SetUp() override { dir_ = test::fresh_process_reports(); }
    std::filesystem::path dir_;
};

TEST_F(PanicHookTest, FaultOnTheMainThreadLeavesACrashReport) {
    // The hook is installed inside the block, so it exists only in the child and the test runner
    // keeps its own.
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            panic_here("disk vanished");
        },
        ::testing::ExitedWithCode(101), "panicked at .*disk vanished");
    const auto reports = stored(dir_);
    ASSERT_EQ(reports.size(), 1u);
    const Report& r = reports[0];
    EXPECT_EQ(r.source, "launcher");
    EXPECT_EQ(r.kind, "crash");
    EXPECT_EQ(r.summary, "panicked at " + kLocation + ": disk vanished");
    const auto log = lines(r.log);
    // An assertion rather than an expectation, because the indexing below needs these lines to
    // exist.
    ASSERT_GT(log.size(), 5u);
    EXPECT_EQ(log[0], "panicked at " + kLocation + ":");
    EXPECT_EQ(log[1], "disk vanished");
    EXPECT_EQ(log[3], "thread: main");
    EXPECT_NE(r.log.find("   0: "), std::string::npos) << "a backtrace follows";
}

TEST_F(PanicHookTest, ThreadNames) {
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            std::thread([] {
                set_current_thread_name("tw-task-3");
                panic_here("named\nsecond line");
            }).join();
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            std::thread([] { panic_here("anonymous"); }).join();
        },
        ::testing::ExitedWithCode(101), "");
    auto reports = stored(dir_);
    ASSERT_EQ(reports.size(), 2u);
    // Both reports may carry the same second, and then the random file name decides the listing
    // order; sorting by summary makes it fixed.
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.summary < b.summary; });
    EXPECT_EQ(reports[0].summary, "panicked at " + kLocation + ": anonymous");
    EXPECT_EQ(lines(reports[0].log)[3], "thread: unnamed");
    EXPECT_EQ(reports[1].summary, "panicked at " + kLocation + ": named");
    // The second message line moves the thread from index 3 to 4.
    EXPECT_EQ(lines(reports[1].log)[4], "thread: tw-task-3");
}

// An exception that leaves a thread function calls std::terminate, so the child dies by SIGABRT
// and not with exit code 101.
TEST_F(PanicHookTest, UncaughtExceptionsGoThroughTheTerminateHandler) {
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            std::thread([] { throw std::runtime_error("bad state"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "terminate called");
    // An int has no what() to read, so the summary falls back to the word "panic".
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            std::thread([] { throw 42; }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    auto reports = stored(dir_);
    ASSERT_EQ(reports.size(), 2u);
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.summary < b.summary; });
    EXPECT_EQ(reports[0].summary, "panicked at <unknown>:0: bad state");
    EXPECT_EQ(reports[1].summary, "panicked at <unknown>:0: panic");
}

TEST_F(PanicHookTest, ReportsOffStillRunsThePreviousHook) {
    // Set in the parent before the child starts, so the child inherits it.
    REPORTS_ENABLED.store(false);
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            panic_here("quiet");
        },
        ::testing::ExitedWithCode(101), "panicked at .*quiet");
    // SetUp removed the folder, so its absence shows that the hook did not even create it.
    EXPECT_FALSE(std::filesystem::exists(dir_));
}

TEST_F(PanicHookTest, FaultWhileTheQueueLockIsHeldEndsPromptly) {
    // Held by the faulting thread itself: the report is given up at once.
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            REPORT_QUEUE_LOCK.lock();
            panic_here("inside the queue");
        },
        ::testing::ExitedWithCode(101), "inside the queue");
    // Held for ever by another thread: the wait for it is bounded.
    EXPECT_EXIT(
        {
            install_report_panic_hook();
            std::promise<void> held;
            std::thread([&held] {
                REPORT_QUEUE_LOCK.lock();
                // Signalled only once the lock is taken; otherwise the main thread could fault
                // while the lock is still free.
                held.set_value();
                // The child's exit ends this detached thread long before the hour is over.
                std::this_thread::sleep_for(std::chrono::hours(1));
            }).detach();
            held.get_future().wait();
            panic_here("lock is stuck");
        },
        ::testing::ExitedWithCode(101), "lock is stuck");
    EXPECT_TRUE(stored(dir_).empty());
}

}  // namespace
}  // namespace tw::reports
