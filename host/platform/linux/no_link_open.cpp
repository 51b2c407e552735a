#include "platform/linux/no_link_open.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace tw::linux_open {
namespace {

// Set once a call has shown that the kernel has no openat2; every later call walks at once.
std::atomic<bool> g_no_openat2{false};

int openat2_call(int dir, const char* path, int flags, unsigned long long resolve) {
    if (g_no_openat2) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_DIRECTORY | O_CLOEXEC);
    how.resolve = resolve;
    const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) {
        g_no_openat2 = true;
    }
    return static_cast<int>(fd);
}

// Container sandboxes whose system-call filter predates openat2 answer EPERM where the kernel
// would say ENOSYS. The walk is as strict, and it says EPERM itself when that was the real answer.
bool openat2_unavailable() {
    return errno == ENOSYS || errno == EPERM;
}

// A no-follow open of a link with O_DIRECTORY says ENOTDIR, like a file would: told apart here so
// a link always answers ELOOP.
int refuse_link(int dir, const char* name) {
    const int error = errno;
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        errno = ELOOP;
    } else {
        errno = error;
    }
    return -1;
}

int open_level(int dir, const std::string& name, int flags) {
    const int fd = ::openat(dir, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? refuse_link(dir, name.c_str()) : fd;
}

}  // namespace

int walk_without_links(const char* path, int flags) {
    const std::string text(path);
    // Each level is entered with O_PATH, which needs only the right to pass through it, as the
    // kernel's own walk does; the folder itself is opened last with the caller's flags.
    int current = text.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                        : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
        return -1;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        const int next = open_level(current, name, O_PATH);
        const int error = errno;
        ::close(current);
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
    }
    const int fd = ::openat(current, ".", flags | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(current);
    errno = error;
    return fd;
}

int open_without_links(const char* path, int flags) {
    const int fd = openat2_call(AT_FDCWD, path, flags, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || !openat2_unavailable()) {
        return fd;
    }
    return walk_without_links(path, flags);
}

int open_child_on_mount(int dir, const char* name, int flags) {
    const int fd = openat2_call(
        dir, name, flags,
        RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV);
    if (fd >= 0 || !openat2_unavailable()) {
        return fd;
    }
    const int child = open_level(dir, name, flags);
    if (child < 0) {
        return -1;
    }
    struct statx own {};
    struct statx below {};
    if (::statx(dir, "", AT_EMPTY_PATH, STATX_MNT_ID, &own) != 0 ||
        ::statx(child, "", AT_EMPTY_PATH, STATX_MNT_ID, &below) != 0) {
        const int error = errno;
        ::close(child);
        errno = error;
        return -1;
    }
    if (own.stx_mnt_id != below.stx_mnt_id) {
        ::close(child);
        errno = EXDEV;
        return -1;
    }
    return child;
}

}  // namespace tw::linux_open
