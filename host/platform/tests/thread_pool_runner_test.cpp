#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

#include "common/thread_name.hpp"
#include "platform/thread_pool_runner.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

// Generous: only a runner that really is stuck misses it.
constexpr auto kDeadline = 20s;

// A gate the test opens at its end, so blocked work never outlives the test's locals.
struct Gate {
    std::promise<void> open_promise;
    std::shared_future<void> opened = open_promise.get_future().share();
    void open() { open_promise.set_value(); }
};

// With one task thread, a short task still runs at once while many timers wait, long runs run
// and the blocking and hash pools are full: none of those holds a task thread.
TEST(ThreadPoolRunner, WaitsAndLongRunsHoldNoTaskThread) {
    Gate gate;
    std::promise<void> ran;
    {
        ThreadPoolRunner runner(PoolSizes{1, 1, 1});
        for (int i = 0; i < 50; ++i) {
            runner.spawn_after(1h, [] { ADD_FAILURE() << "a timer an hour away fired"; });
        }
        std::latch long_runs_started(3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(runner.spawn_long("run", [&long_runs_started, opened = gate.opened] {
                long_runs_started.count_down();
                opened.wait();
            }));
        }
        long_runs_started.wait();  // three at once: each has a thread of its own
        runner.spawn_blocking([opened = gate.opened] { opened.wait(); });
        runner.spawn_hash([opened = gate.opened] { opened.wait(); });

        runner.spawn([&ran] { ran.set_value(); });
        EXPECT_EQ(ran.get_future().wait_for(kDeadline), std::future_status::ready);
        gate.open();
    }  // the destructor drops the hour-long timers instead of waiting for them
}

TEST(ThreadPoolRunner, HashingNeverWaitsBehindBlockingWork) {
    Gate gate;
    ThreadPoolRunner runner(PoolSizes{1, 1, 2});
    EXPECT_EQ(runner.hash_threads(), 2u);
    runner.spawn_blocking([opened = gate.opened] { opened.wait(); });
    std::promise<void> hashed;
    runner.spawn_hash([&hashed] { hashed.set_value(); });
    EXPECT_EQ(hashed.get_future().wait_for(kDeadline), std::future_status::ready);
    gate.open();
    EXPECT_GE(ThreadPoolRunner().hash_threads(), 1u) << "one per core by default";
}

TEST(ThreadPoolRunner, TimersFireAfterTheirDelayInOrderOfDueTime) {
    ThreadPoolRunner runner(PoolSizes{1, 1, 1});
    std::mutex mutex;
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::duration> last;
    runner.spawn_after(300ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
        last.set_value(std::chrono::steady_clock::now() - start);
    });
    runner.spawn_after(50ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    auto elapsed = last.get_future();
    ASSERT_EQ(elapsed.wait_for(kDeadline), std::future_status::ready);
    EXPECT_GE(elapsed.get(), 300ms);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ThreadPoolRunner, JoinWaitsForQueuedWorkAndLongRunsAndTheRunnerGoesOn) {
    ThreadPoolRunner runner(PoolSizes{1, 1, 1});
    std::atomic<int> done{0};
    std::string long_name;
    ASSERT_TRUE(runner.spawn_long("install-cf1", [&] {
        std::this_thread::sleep_for(100ms);
        long_name = current_thread_name();
        ++done;
    }));
    runner.spawn([&] { ++done; });
    runner.spawn_blocking([&] { ++done; });
    runner.spawn_hash([&] { ++done; });
    runner.join();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(long_name, "install-cf1");

    runner.spawn([&] { ++done; });
    runner.join();
    EXPECT_EQ(done, 5) << "work queued after a join still runs";
}

}  // namespace
}  // namespace tw
