/*
 * Sorts a path into missing, link, directory, file or other by its own entry, and counts a folder
 * or file mounted from elsewhere as a link. The mutex guards the cached mount table, which const
 * calls refresh.
 */
#include "platform/linux/linux_link_test.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "common/os_error.hpp"

namespace tw {

Result<OwnKind> LinuxLinkTest::own_kind(const std::filesystem::path& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // ENOTDIR means a parent in the path is no folder, so nothing can exist there either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return OwnKind::Missing;
        }
        return fail(last_os_error_text());
    }
    if (S_ISLNK(st.st_mode)) {
        return OwnKind::Link;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        return OwnKind::Other;
    }
    if (mounted_from_elsewhere(path)) {
        return OwnKind::Link;
    }
    return S_ISDIR(st.st_mode) ? OwnKind::Directory : OwnKind::File;
}

bool LinuxLinkTest::mounted_from_elsewhere(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (mounts_.empty() || now - read_at_ > std::chrono::seconds(2)) {
        mounts_ = linux_mounts::read_mountinfo();
        read_at_ = now;
    }
    return linux_mounts::is_mounted_from_elsewhere(mounts_, std::filesystem::absolute(path));
}

}  // namespace tw
