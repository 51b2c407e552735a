#include "common/thread_name.hpp"

#include <algorithm>
#include <cstddef>

namespace tw {
namespace {
thread_local std::string thread_name = "<unnamed>";

// A copy in storage of constant initialisation: a fault on a thread that never set its name
// reads zeros here instead of constructing the string above inside the signal handler.
constexpr std::size_t kSignalNameMax = 63;
thread_local constinit char signal_name[kSignalNameMax + 1] = {};
thread_local constinit std::size_t signal_name_length = 0;
}  // namespace

void set_current_thread_name(std::string_view name) {
    thread_name = name;
    const std::size_t length = std::min(name.size(), kSignalNameMax);
    std::copy_n(name.data(), length, signal_name);
    signal_name_length = length;
}

std::string current_thread_name() {
    return thread_name;
}

std::string_view current_thread_name_in_signal() {
    return std::string_view(signal_name, signal_name_length);
}

}  // namespace tw
