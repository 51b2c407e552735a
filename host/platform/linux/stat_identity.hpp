/*
 * Builds a FileIdentity from a stat result: device, inode, link count and whether it is a regular
 * file.
 */
#pragma once
#include <sys/stat.h>

#include "platform/file_handle.hpp"

namespace tw {

inline FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_nlink), S_ISREG(st.st_mode)};
}

}  // namespace tw
