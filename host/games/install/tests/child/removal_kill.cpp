#include "removal_kill.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> removals_left{0};

}  // namespace

namespace tw::testing {

void kill_before_removal(long n) {
    removals_left = n;
}

}  // namespace tw::testing

// Every removal the folder code makes goes through unlinkat; this child's own definition stands
// in for the C library's, counts it, and passes it on to the system.
extern "C" int unlinkat(int fd, const char* name, int flags) noexcept {
    if (removals_left.load() > 0 && removals_left.fetch_sub(1) == 1) {
        ::raise(SIGKILL);
    }
    return static_cast<int>(::syscall(SYS_unlinkat, fd, name, flags));
}
