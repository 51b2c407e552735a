/*
 * Works on the entries of an open folder by name, relative to its descriptor, so renaming the
 * folder meanwhile does not change what is touched. open() and make() start from a path; child()
 * and its variants step down one level, and open_folder_beneath() chains such steps. Names are
 * meant to be single entry names, because O_NOFOLLOW covers just the last part of a path. entry(),
 * entry_size() and entry_identity() report a missing entry as an empty optional and other failures
 * as error codes.
 */
#include "platform/folder_handle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/no_link_open.hpp"
#include "platform/linux/stat_identity.hpp"

namespace tw {

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// No mode truncates at open: that would cut a file before it could be seen to have another link.
int open_flags(FileOpen mode) {
    switch (mode) {
        case FileOpen::Read:
            return O_RDONLY;
        case FileOpen::ReadWrite:
            return O_RDWR;
        case FileOpen::WriteExisting:
            return O_WRONLY;
        case FileOpen::CreateKeep:
            return O_WRONLY | O_CREAT;
        case FileOpen::CreateFresh:
            // O_EXCL makes the open fail if another file took the name after open_file() removed
            // the old one.
            return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

EntryKind kind_of(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    return S_ISLNK(mode) ? EntryKind::Link : EntryKind::Other;
}

// Asks about a link itself, and AT_NO_AUTOMOUNT keeps a mere look from mounting anything.
IoResult<struct statx> statx_at(int dir, const char* name, int flags) {
    struct statx st {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MNT_ID, &st) != 0) {
        return io_fail(errno);
    }
    return st;
}

}  // namespace

IoResult<FolderHandle> FolderHandle::open(const std::filesystem::path& folder) {
    int fd = linux_open::open_without_links(folder.c_str(), DIR_FLAGS);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FolderHandle(FileHandle(fd));
}

IoResult<FolderHandle> FolderHandle::make(const std::filesystem::path& folder) {
    auto opened = open(folder);
    // Only a missing folder is worth making; the root and a path ending in a slash stop the
    // recursion. For /a/b/c with just /a present, make() climbs to /a, then child() creates b and
    // c on the way back.
    if (opened || opened.error() != std::error_code(ENOENT, std::system_category()) ||
        !folder.has_relative_path() || !folder.has_filename()) {
        return opened;
    }
    auto parent = make(folder.parent_path());
    if (!parent) {
        return parent;
    }
    return parent->child(folder.filename().native(), true);
}

IoResult<FolderHandle> FolderHandle::child(std::string_view name, bool create) const {
    std::string leaf(name);
    // An existing entry is fine, including one another process has just made; if it is not a
    // folder, the open below fails.
    if (create && ::mkdirat(dir_.fd(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
        return io_fail(errno);
    }
    int fd = ::openat(dir_.fd(), leaf.c_str(), DIR_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        return io_fail(errno);
    }
    return FolderHandle(FileHandle(fd));
}

// Unlike child() with create, an existing name is an error, so success means the folder was made
// by this call.
IoResult<FolderHandle> FolderHandle::new_child(std::string_view name) const {
    std::string leaf(name);
    if (::mkdirat(dir_.fd(), leaf.c_str(), 0777) != 0) {
        return io_fail(errno);
    }
    return child(name, false);
}

IoResult<FolderHandle> FolderHandle::child_on_mount(std::string_view name, bool create) const {
    std::string leaf(name);
    if (create && ::mkdirat(dir_.fd(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
        return io_fail(errno);
    }
    int fd = linux_open::open_child_on_mount(dir_.fd(), leaf.c_str(), DIR_FLAGS);
    if (fd < 0) {
        return errno == EXDEV ? io_refuse(FileRefusal::MountPoint) : io_fail(errno);
    }
    return FolderHandle(FileHandle(fd));
}

IoResult<FileHandle> FolderHandle::open_file(std::string_view name, FileOpen mode) const {
    std::string leaf(name);
    // CreateFresh removes the old entry rather than emptying it, so another hard link to the old
    // file keeps its content. A missing entry is no obstacle.
    if (mode == FileOpen::CreateFresh && ::unlinkat(dir_.fd(), leaf.c_str(), 0) != 0 &&
        errno != ENOENT) {
        return io_fail(errno);
    }
    // Non-blocking, so opening a pipe returns at once and is then refused below.
    const int flags = open_flags(mode) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    FileHandle file(::openat(dir_.fd(), leaf.c_str(), flags, 0666));
    if (!file.is_open()) {
        // What a non-blocking open of a pipe without a reader, a socket or a device without its
        // driver gives: none of them is a plain file.
        return errno == ENXIO ? io_refuse(FileRefusal::NotRegular) : io_fail(errno);
    }
    auto what = file.identity();
    if (!what) {
        return std::unexpected(what.error());
    }
    if (!what->regular) {
        return io_refuse(FileRefusal::NotRegular);
    }
    // Reading cannot change the file under its other name, so only the writing modes are refused.
    if (mode != FileOpen::Read && what->links != 1) {
        return io_refuse(FileRefusal::ExtraLinks);
    }
    // Plain reads and writes block as usual; only the open had to return at once.
    if (int fl = ::fcntl(file.fd(), F_GETFL); fl >= 0) {
        ::fcntl(file.fd(), F_SETFL, fl & ~O_NONBLOCK);
    }
    return file;
}

IoResult<void> FolderHandle::remove_file(std::string_view name) const {
    std::string leaf(name);
    if (::unlinkat(dir_.fd(), leaf.c_str(), 0) != 0) {
        return io_fail(errno);
    }
    return {};
}

// An existing file called to is replaced in one step, so others see either the old or the new one.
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

IoResult<std::optional<FileIdentity>> FolderHandle::entry_identity(std::string_view name) const {
    std::string leaf(name);
    struct stat st {};
    if (::fstatat(dir_.fd(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::optional<FileIdentity>();
        }
        return io_fail(errno);
    }
    return std::optional<FileIdentity>(identity_of(st));
}

IoResult<FolderHandle> open_folder_beneath(const FolderHandle& root,
                                           const std::vector<std::string>& names, bool create) {
    // Reopens the root through a descriptor of its own, which leaves the caller's handle alone and
    // is the result when names is empty. For a and b the loop holds root, then a, then b, closing
    // each as it moves on. Folders already made stay if a later step fails.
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

IoResult<std::optional<FolderEntry>> FolderHandle::entry(std::string_view name) const {
    std::string leaf(name);
    auto st = statx_at(dir_.fd(), leaf.c_str(), 0);
    if (!st) {
        if (st.error().value() == ENOENT) {
            return std::optional<FolderEntry>();
        }
        return std::unexpected(st.error());
    }
    // The folder's own mount id is the yardstick for telling a mounted folder from an ordinary
    // one.
    auto own = mount_id();
    if (!own) {
        return std::unexpected(own.error());
    }
    FolderEntry out{leaf, kind_of(st->stx_mode), st->stx_size,
                    static_cast<std::uint32_t>(st->stx_mode & 07777), false};
    // A mount shows at its point with the id of the mount it brings.
    out.mount_point = out.kind == EntryKind::Directory && st->stx_mnt_id != *own;
    return std::optional<FolderEntry>(std::move(out));
}

IoResult<bool> FolderHandle::is_file_through_link(std::string_view name) const {
    std::string leaf(name);
    struct stat st {};
    if (::fstatat(dir_.fd(), leaf.c_str(), &st, 0) != 0) {
        // A dangling link, a path through a non-folder and a circle of links are all answers, not
        // failures.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            return false;
        }
        return io_fail(errno);
    }
    return S_ISREG(st.st_mode);
}

IoResult<std::vector<FolderEntry>> FolderHandle::entries() const {
    // The listing reads through a descriptor of its own, so this handle's position is untouched.
    int fd = ::openat(dir_.fd(), ".", DIR_FLAGS);
    if (fd < 0) {
        return io_fail(errno);
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        // Saved first, since close() may change errno. On success the listing owns fd, and
        // closedir() closes it.
        const int error = errno;
        ::close(fd);
        return io_fail(error);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir() returns null both at the end and on failure; only errno tells them apart, so
        // it is cleared before each call and saved before closedir().
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        return io_fail(error);
    }
    // The details are fetched after the listing is closed, in the system's order, not sorted; one
    // failed look-up fails the whole call.
    std::vector<FolderEntry> out;
    for (const auto& name : names) {
        auto one = entry(name);
        if (!one) {
            return std::unexpected(one.error());
        }
        if (*one) {  // gone since the listing: nothing to report
            out.push_back(std::move(**one));
        }
    }
    return out;
}

IoResult<void> FolderHandle::remove_dir(std::string_view name) const {
    std::string leaf(name);
    if (::unlinkat(dir_.fd(), leaf.c_str(), AT_REMOVEDIR) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FolderHandle::move_to(std::string_view from, const FolderHandle& folder,
                                     std::string_view to) const {
    std::string a(from);
    std::string b(to);
    // A rename does not cross file systems: that fails with EXDEV and nothing is copied.
    if (::renameat(dir_.fd(), a.c_str(), folder.dir_.fd(), b.c_str()) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FolderHandle::set_mode(std::uint32_t mode) const {
    if (::fchmod(dir_.fd(), static_cast<mode_t>(mode & 0777)) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<std::uint64_t> FolderHandle::mount_id() const {
    // AT_EMPTY_PATH asks about the open folder itself.
    auto st = statx_at(dir_.fd(), "", AT_EMPTY_PATH);
    if (!st) {
        return std::unexpected(st.error());
    }
    return static_cast<std::uint64_t>(st->stx_mnt_id);
}

IoResult<void> FolderHandle::sync() const {
    // Makes created, renamed and removed entries last through a crash; the content of the files
    // needs its own sync.
    if (::fsync(dir_.fd()) != 0) {
        return io_fail(errno);
    }
    return {};
}

IoResult<void> FolderHandle::sync_file_system() const {
    // Writes out the whole file system the folder is on, including files not synced one by one.
    if (::syncfs(dir_.fd()) != 0) {
        return io_fail(errno);
    }
    return {};
}

}  // namespace tw
