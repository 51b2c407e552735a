/*
 * Runs work on three Asio pools, on detached threads for long runs, and on timers that occupy no
 * thread until they fire. All of them share one RunnerState, whose outstanding count goes up
 * before work is handed over and down after it has run. join() and the destructor wait for that
 * count to reach zero; the destructor first sets stopping, so that no new timers are taken, and
 * then stops the pools.
 */
#include "platform/thread_pool_runner.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/thread_name.hpp"

namespace tw {
namespace {

// hardware_concurrency() may return 0 when the number is unknown; one thread is then used, since a
// pool without threads would run nothing.
std::size_t cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace

namespace detail {

struct RunnerState {
    asio::thread_pool tasks;
    asio::thread_pool blocking;
    asio::thread_pool hashing;
    std::mutex mutex;
    std::condition_variable settled;
    std::size_t outstanding = 0;  // queued or running work and long runs; pending timers not
    bool stopping = false;

    RunnerState(std::size_t t, std::size_t b, std::size_t h) : tasks(t), blocking(b), hashing(h) {}

    void begin() {
        std::lock_guard lock(mutex);
        ++outstanding;
    }
    void end() {
        std::lock_guard lock(mutex);
        if (--outstanding == 0) {
            settled.notify_all();
        }
    }
    void wait_settled() {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and returns at once when nothing is outstanding.
        settled.wait(lock, [this] { return outstanding == 0; });
    }
};

}  // namespace detail

namespace {

// Counts the work from the moment it is queued until it has run, so join() sees it.
template <class Pool>
void post_counted(const std::shared_ptr<detail::RunnerState>& state, Pool& pool,
                  std::function<void()> work) {
    // Counted before posting: otherwise a join() right after the spawn could see zero while the
    // work is still queued.
    state->begin();
    asio::post(pool, [state, work = std::move(work)] {
        work();
        state->end();
    });
}

}  // namespace

ThreadPoolRunner::ThreadPoolRunner(PoolSizes sizes)
    : hash_threads_(sizes.hash_threads == 0 ? cores() : sizes.hash_threads) {
    // Set in the body because state_ is declared before hash_threads_; in the initialiser list it
    // would read the size before it is set.
    state_ = std::make_shared<detail::RunnerState>(sizes.task_threads, sizes.blocking_threads,
                                                   hash_threads_);
}

ThreadPoolRunner::ThreadPoolRunner(std::size_t task_threads, std::size_t blocking_threads)
    : ThreadPoolRunner(PoolSizes{task_threads, blocking_threads, 0}) {}

ThreadPoolRunner::~ThreadPoolRunner() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wait_settled();
    // Only timers that are not yet due remain: stopping the pools drops them.
    for (asio::thread_pool* pool : {&state_->tasks, &state_->blocking, &state_->hashing}) {
        // stop() has to precede join(), which would otherwise wait for pending timers, even one an
        // hour away.
        pool->stop();
        pool->join();
    }
}

void ThreadPoolRunner::spawn(std::function<void()> task) {
    post_counted(state_, state_->tasks, std::move(task));
}

void ThreadPoolRunner::spawn_blocking(std::function<void()> work) {
    post_counted(state_, state_->blocking, std::move(work));
}

void ThreadPoolRunner::spawn_hash(std::function<void()> work) {
    post_counted(state_, state_->hashing, std::move(work));
}

Status ThreadPoolRunner::spawn_long(std::string name, std::function<void()> run) {
    state_->begin();
    try {
        // The thread is detached, so it holds the state itself: end() wakes the destructor while
        // still using the mutex. The name is copied, not moved, because the error message below
        // needs it.
        std::thread([state = state_, name, run = std::move(run)] {
            set_current_thread_name(name);
            run();
            state->end();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread started, so nobody else will take back the count; without this join() would
        // wait forever.
        state_->end();
        return fail("unable to start a thread for " + name + ": " + e.what());
    }
    return {};
}

void ThreadPoolRunner::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            return;
        }
    }
    auto timer = std::make_shared<asio::steady_timer>(state_->tasks, delay);
    // The handler owns the timer, as destroying it would cancel the wait. It holds the state only
    // weakly, because the pool inside the state keeps the handler and a strong reference would
    // form a cycle.
    timer->async_wait([state = std::weak_ptr<detail::RunnerState>(state_), timer,
                       task = std::move(task)](const asio::error_code& ec) mutable {
        auto alive = state.lock();
        if (ec || !alive) {
            return;
        }
        // Runs here, on a task thread; counted so that join() waits for it to finish.
        alive->begin();
        task();
        alive->end();
    });
}

void ThreadPoolRunner::join() {
    state_->wait_settled();
}

}  // namespace tw
