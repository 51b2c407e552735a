/*
 * Reads a whole file into a string, and replaces a file by writing a sibling temporary and
 * renaming it over the target. A failed step after the temporary is open closes it where needed
 * and unlinks it, so the old target stays as it was. Both functions retry calls interrupted by a
 * signal.
 */
#include "platform/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"

namespace tw {

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a success holding no string, which callers can tell apart from an
        // empty file, a success holding "".
        if (errno == ENOENT) {
            return std::optional<std::string>{};
        }
        return fail(last_os_error_text());
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // The error text is taken before close, which may itself change errno.
            const std::string error = last_os_error_text();
            ::close(fd);
            return fail(error);
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>{std::move(text)};
}

Status write_text_file(const std::filesystem::path& path, std::string_view text,
                       std::filesystem::perms mode) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    auto tmp = path;
    tmp += ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        return fail(last_os_error_text());
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the rest: with 10 bytes and a first result of 4, the next
        // call starts at offset 4 and asks for 6.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const std::string error = last_os_error_text();
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // The umask may have narrowed the mode; the file's own mode is what was asked for.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
        const std::string error = last_os_error_text();
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(error);
    }
    ::close(fd);
    // The temporary lies in the target's own folder, so the rename replaces the name in one step;
    // the fsync before it puts the content on disk first.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string error = last_os_error_text();
        ::unlink(tmp.c_str());
        return fail(error);
    }
    return {};
}

}  // namespace tw
