/*
 * Returns the device number stat reports for the path, following links, or nothing when stat
 * fails.
 */
#include "platform/file_system_id.hpp"

#include <sys/stat.h>

namespace tw {

std::optional<std::uint64_t> file_system_id(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_dev);
}

}  // namespace tw
