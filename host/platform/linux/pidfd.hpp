#pragma once
// pidfds through their system calls: glibc 2.36's own declarations lack C linkage for C++.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace tw {

// A close-on-exec descriptor naming the process, or -1 with errno set.
inline int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

inline int signal_pidfd(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace tw
