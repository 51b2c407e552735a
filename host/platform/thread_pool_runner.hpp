#pragma once
#include <cstddef>
#include <memory>

#include "platform/task_runner.hpp"

namespace tw {

// Two thread pools: one for tasks, one for blocking work, so a long hash never starves tasks.
class ThreadPoolRunner final : public TaskRunner {
  public:
    ThreadPoolRunner(std::size_t task_threads, std::size_t blocking_threads);
    ~ThreadPoolRunner() override;
    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> work) override;
    // Waits for every queued piece of work; used by tests and at shut-down.
    void join();

  private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

}  // namespace tw
