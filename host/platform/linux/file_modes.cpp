/*
 * Adds the owner's execute right to an open file and reads its first bytes, both through the
 * descriptor, so a renamed path cannot redirect them.
 */
#include "platform/file_modes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tw {

IoResult<void> add_owner_execute(const FileHandle& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) {
        return io_fail(errno);
    }
    if ((st.st_mode & S_IXUSR) != 0) {
        return {};
    }
    // Keeps all other mode bits: 0644 becomes 0744.
    if (::fchmod(file.fd(), (st.st_mode & 07777) | S_IXUSR) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<std::string> read_prefix(const FileHandle& file, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // pread leaves the file position alone.
        const ssize_t n =
            ::pread(file.fd(), bytes.data() + got, count - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return io_fail(errno);
        }
        // The file ended early, so the result is shorter than count.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace tw
