/*
 * Reads the numeric owner of a path and the effective user of this process, so a caller can
 * compare them.
 */
#include "platform/linux/linux_file_owners.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.hpp"

namespace tw {

Result<std::uint32_t> LinuxFileOwners::owner_of(const std::filesystem::path& path) const {
    struct stat st {};
    // With lstat a link answers with its own owner.
    if (::lstat(path.c_str(), &st) != 0) {
        return fail(last_os_error_text());
    }
    return static_cast<std::uint32_t>(st.st_uid);
}

std::uint32_t LinuxFileOwners::current_user() const {
    return static_cast<std::uint32_t>(::geteuid());
}

}  // namespace tw
