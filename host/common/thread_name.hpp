#pragma once
#include <string>
#include <string_view>

namespace tw {

// Names the calling thread for panics and crash reports ("main" for the main thread).
void set_current_thread_name(std::string_view name);
std::string current_thread_name();

// The calling thread's name as a signal handler may read it: no allocation and no lazy set-up
// of thread storage. Empty while the thread has none; names longer than 63 bytes are cut.
std::string_view current_thread_name_in_signal();

}  // namespace tw
