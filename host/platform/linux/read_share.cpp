#include "platform/read_share.hpp"

#include <fcntl.h>

#include <cerrno>

namespace tw {

bool written_elsewhere(const FileHandle& file) {
    if (::fcntl(file.fd(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file.fd(), F_SETLEASE, F_UNLCK);
        return false;
    }
    // EACCES: a file of another owner, which only its owner may lease; EINVAL: a file system
    // without leases. Neither says anything about writers.
    return errno == EAGAIN;
}

IoResult<FileHandle> open_read_shared(const std::filesystem::path& path) {
    auto file = open_for_reading(path);
    if (!file) {
        return file;
    }
    if (written_elsewhere(*file)) {
        return io_fail(EAGAIN);
    }
    return file;
}

}  // namespace tw
