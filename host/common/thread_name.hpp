#pragma once
#include <string>
#include <string_view>

namespace tw {

// Names the calling thread for panics and crash reports ("main" for the main thread).
void set_current_thread_name(std::string_view name);
std::string current_thread_name();

}  // namespace tw
