#pragma once
// A launch waits for one piece of blocking work at a time (a file's hash, the closing of other
// programs): the work runs on the blocking pool and the launch waits for its result.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "platform/task_runner.hpp"

namespace tw {

template <class T>
Result<T> wait_for_blocking(TaskRunner& tasks, std::function<Result<T>()> work) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    tasks.spawn_blocking([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (const std::exception& e) {
            promise->set_value(fail(std::string("the blocking task failed: ") + e.what()));
        } catch (...) {
            promise->set_value(fail("the blocking task failed"));
        }
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail("the blocking task was dropped before it finished");
    }
}

}  // namespace tw
