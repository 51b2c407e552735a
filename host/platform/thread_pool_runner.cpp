#include "platform/thread_pool_runner.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace tw {

struct ThreadPoolRunner::Pools {
    asio::thread_pool tasks;
    asio::thread_pool blocking;
    Pools(std::size_t t, std::size_t b) : tasks(t), blocking(b) {}
};

ThreadPoolRunner::ThreadPoolRunner(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

ThreadPoolRunner::~ThreadPoolRunner() {
    join();
}

void ThreadPoolRunner::spawn(std::function<void()> task) {
    asio::post(pools_->tasks, std::move(task));
}

void ThreadPoolRunner::spawn_blocking(std::function<void()> work) {
    asio::post(pools_->blocking, std::move(work));
}

void ThreadPoolRunner::join() {
    pools_->tasks.join();
    pools_->blocking.join();
}

}  // namespace tw
