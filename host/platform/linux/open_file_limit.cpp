/*
 * Raises the soft limit on open files to the hard limit, once per process; a failure leaves the
 * limit as it was.
 */
#include "platform/open_file_limit.hpp"

#include <sys/resource.h>

#include <mutex>

namespace tw {

void raise_open_file_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
            return;
        }
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

}  // namespace tw
