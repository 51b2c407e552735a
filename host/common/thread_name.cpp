#include "common/thread_name.hpp"

namespace tw {
namespace {
thread_local std::string thread_name = "<unnamed>";
}

void set_current_thread_name(std::string_view name) {
    thread_name = name;
}

std::string current_thread_name() {
    return thread_name;
}

}  // namespace tw
