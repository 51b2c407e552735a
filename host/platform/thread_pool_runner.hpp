#pragma once
// The process's task runner: Asio thread pools for short tasks, blocking calls and hashing,
// a thread of its own for each long run, and timers that wait without a thread.
#include <cstddef>
#include <memory>

#include "platform/task_runner.hpp"

namespace tw {

namespace detail {
struct RunnerState;
}

struct PoolSizes {
    std::size_t task_threads = 4;
    std::size_t blocking_threads = 4;
    std::size_t hash_threads = 0;  // 0: one per core
};

class ThreadPoolRunner final : public TaskRunner {
  public:
    explicit ThreadPoolRunner(PoolSizes sizes = {});
    ThreadPoolRunner(std::size_t task_threads, std::size_t blocking_threads);
    // Timers not yet due are dropped; work already queued and every long run are waited for.
    ~ThreadPoolRunner() override;
    ThreadPoolRunner(const ThreadPoolRunner&) = delete;
    ThreadPoolRunner& operator=(const ThreadPoolRunner&) = delete;

    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> work) override;
    Status spawn_long(std::string name, std::function<void()> run) override;
    void spawn_hash(std::function<void()> work) override;
    void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override;

    // Waits until no queued work and no long run is left, timers that have fired included; a
    // timer not yet due is not waited for. The runner stays usable. For tests and shut-down.
    void join();

    std::size_t hash_threads() const { return hash_threads_; }

  private:
    std::shared_ptr<detail::RunnerState> state_;
    std::size_t hash_threads_;
};

}  // namespace tw
