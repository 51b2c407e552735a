#include "platform/linux/statvfs_free_space.hpp"

#include <sys/statvfs.h>

namespace tw {

std::optional<std::uint64_t> StatvfsFreeSpace::available_at(
    const std::filesystem::path& existing) const {
    struct statvfs fs {};
    if (::statvfs(existing.c_str(), &fs) != 0) {
        return std::nullopt;
    }
    // f_bavail: the blocks an unprivileged user may still fill, not the ones kept for root.
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

}  // namespace tw
