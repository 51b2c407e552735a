#include "platform/folder_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tw {

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int open_flags(FileOpen mode) {
    switch (mode) {
        case FileOpen::Read:
            return O_RDONLY;
        case FileOpen::WriteExisting:
            return O_WRONLY;
        case FileOpen::CreateKeep:
            return O_WRONLY | O_CREAT;
        case FileOpen::CreateTruncate:
            return O_WRONLY | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

}  // namespace

IoResult<FolderHandle> FolderHandle::open(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), DIR_FLAGS);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FolderHandle(FileHandle(fd));
}

IoResult<FolderHandle> FolderHandle::child(std::string_view name, bool create) const {
    std::string leaf(name);
    if (create && ::mkdirat(dir_.fd(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
        return io_fail(errno);
    }
    int fd = ::openat(dir_.fd(), leaf.c_str(), DIR_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FolderHandle(FileHandle(fd));
}

IoResult<FileHandle> FolderHandle::open_file(std::string_view name, FileOpen mode) const {
    std::string leaf(name);
    int fd = ::openat(dir_.fd(), leaf.c_str(), open_flags(mode) | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FileHandle(fd);
}

IoResult<void> FolderHandle::remove_file(std::string_view name) const {
    std::string leaf(name);
    if (::unlinkat(dir_.fd(), leaf.c_str(), 0) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FolderHandle::rename(std::string_view from, std::string_view to) const {
    std::string a(from);
    std::string b(to);
    if (::renameat(dir_.fd(), a.c_str(), dir_.fd(), b.c_str()) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<std::optional<std::uint64_t>> FolderHandle::entry_size(std::string_view name) const {
    std::string leaf(name);
    struct stat st {};
    if (::fstatat(dir_.fd(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::optional<std::uint64_t>();
        }
        return io_fail(errno);
    }
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(st.st_size));
}

IoResult<FolderHandle> open_folder_beneath(const FolderHandle& root,
                                           const std::vector<std::string>& names, bool create) {
    auto at = root.child(".", false);
    if (!at) {
        return at;
    }
    FolderHandle current = std::move(*at);
    for (const auto& name : names) {
        auto next = current.child(name, create);
        if (!next) {
            return next;
        }
        current = std::move(*next);
    }
    return current;
}

}  // namespace tw
