#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace tw {

// Runs work on a new named thread with the given stack size and waits for it. Fails with the
// system's error when the thread cannot be created.
Status run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                std::function<void()> work);

}  // namespace tw
