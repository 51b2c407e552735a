/*
 * Runs a callable on a new pthread with a chosen stack size and blocks until it has returned.
 */
#include <pthread.h>

#include <memory>

#include "common/os_error.hpp"
#include "common/thread_name.hpp"
#include "platform/thread_with_stack.hpp"

namespace tw {
namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> work;
};

void* thread_main(void* arg) {
    // Takes over the object the creator allocated, so it is freed when the work returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    set_current_thread_name(start->name);
    // Linux takes at most 15 bytes plus the terminating zero here; a longer name would be refused,
    // not cut.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->work();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                std::function<void()> work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    auto* start = new ThreadStart{name, std::move(work)};
    if (rc == 0) {
        rc = pthread_create(&thread, &attr, thread_main, start);
    }
    pthread_attr_destroy(&attr);
    // The thread never ran, so ownership of the start block is still here.
    if (rc != 0) {
        delete start;
        return fail(os_error_text(rc));
    }
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace tw
