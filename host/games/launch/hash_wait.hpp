#pragma once
// A launch runs on a thread of its own and waits there for one file's hash at a time: the hash
// runs on the hash pool and the launch waits for its result.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "platform/task_runner.hpp"

namespace tw {

template <class T>
Result<T> wait_for_hash(TaskRunner& tasks, std::function<Result<T>()> work) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    tasks.spawn_hash([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (const std::exception& e) {
            promise->set_value(fail(std::string("the hash task failed: ") + e.what()));
        } catch (...) {
            promise->set_value(fail("the hash task failed"));
        }
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail("the hash task was dropped before it finished");
    }
}

}  // namespace tw
