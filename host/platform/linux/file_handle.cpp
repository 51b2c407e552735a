/*
 * Reads, writes and describes an open file through the POSIX descriptor in fd_, where -1 stands
 * for no file. The handle owns that descriptor: move assignment passes it on and leaves -1 behind,
 * so it is closed once. Methods that return an IoResult report the errno of the failed call.
 */
#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/stat_identity.hpp"

namespace tw {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Moving onto itself would otherwise close the file it is meant to keep.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

IoResult<std::size_t> FileHandle::read(std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) {
            // For a buffer that is not empty, 0 means the end of the file; fewer bytes than asked
            // for are no error.
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return io_fail(errno);
        }
    }
}

void FileHandle::advise_sequential() const {
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

IoResult<void> FileHandle::write_all_at(std::uint64_t offset, std::span<const char> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return io_fail(errno);
        }
        // pwrite may take only part: after 4 of 10 bytes at offset 100, the 6 left go to 104.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

IoResult<std::uint64_t> FileHandle::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return io_fail(errno);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

IoResult<FileIdentity> FileHandle::identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return io_fail(errno);
    }
    return identity_of(st);
}

IoResult<void> FileHandle::set_size(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FileHandle::set_mode(std::uint32_t mode) {
    // Only the permission bits pass: 04755 becomes 0755.
    if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FileHandle::sync() {
    if (::fsync(fd_) != 0) {
        return io_fail(errno);
    }
    return {};
}

void FileHandle::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

IoResult<FileHandle> open_for_reading(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FileHandle(fd);
}

}  // namespace tw
