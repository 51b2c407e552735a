#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

namespace tw {
namespace {

constexpr std::string_view kNotAPlainFile = "not a plain file";

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(last_os_error_text());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status write_synced(const std::filesystem::path& path, std::string_view bytes, int flags) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644));
    if (fd.get() < 0) {
        return fail(last_os_error_text());
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return fail(last_os_error_text());
    }
    if (!fd.close()) {
        return fail(last_os_error_text());  // a late write error
    }
    return {};
}

Status sync_folder_of(const std::filesystem::path& path) {
    UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) {
        return fail(last_os_error_text());
    }
    if (!folder.close()) {
        return fail(last_os_error_text());
    }
    return {};
}

}  // namespace

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path,
                                                   LinkAtName link) {
    // Non-blocking, so a pipe or device at the name answers at once instead of holding the
    // caller (a start, a command) for good; it is then refused as not a plain file.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (link == LinkAtName::Refused ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return fail(errno == ENXIO ? std::string(kNotAPlainFile) : last_os_error_text());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail(last_os_error_text());
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(os_error_text(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(std::string(kNotAPlainFile));
    }
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(last_os_error_text());
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(bytes));
}

Status write_whole_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    return write_synced(path, bytes, O_TRUNC);
}

Status create_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    return write_synced(path, bytes, O_EXCL);
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return fail(last_os_error_text());
    }
    return {};
}

Status write_whole_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    auto temporary = path;
    temporary += ".tmp";
    // A new file of its own: whatever was left at the name (a link, a pipe) is never written
    // through.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return fail(last_os_error_text());
    }
    if (auto written = write_synced(temporary, bytes, O_EXCL | O_NOFOLLOW); !written) {
        return written;
    }
    if (auto replaced = replace_file(temporary, path); !replaced) {
        return replaced;
    }
    // The rename is stored with the folder's entries: until they reach the disk, a power loss
    // can bring back the file of before.
    return sync_folder_of(path);
}

}  // namespace tw
