#pragma once
#include <string>

namespace tw {

// A text backtrace of the calling thread, one numbered frame per line. Allocates: never call it
// from a signal handler.
std::string capture_backtrace();

}  // namespace tw
