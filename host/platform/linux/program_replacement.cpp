#include "platform/linux/program_replacement.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

extern char** environ;

namespace tw {
namespace {

std::string failed(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("could not {} {}: {}", what, path.string(), last_os_error_text());
}

std::string random_suffix() {
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return fmt::format("{}", ::getpid());
    }
    std::string out;
    for (unsigned char b : bytes) {
        out += fmt::format("{:02x}", b);
    }
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The new file, named so that nothing else in the folder can be it; a name already taken (even
// by a link) is never opened.
Result<std::pair<int, std::string>> create_sibling(int dir, const std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string sibling = fmt::format(".{}.update-{}", name, random_suffix());
        const int fd = ::openat(dir, sibling.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return std::pair{fd, std::move(sibling)};
        }
        if (errno != EEXIST) {
            return fail(last_os_error_text());
        }
    }
    return fail("no free name for the new program file");
}

}  // namespace

Status replace_program_file(const std::filesystem::path& program, std::string_view bytes,
                            const std::function<void()>& before_rename) {
    const std::filesystem::path folder = program.parent_path();
    const std::string name = program.filename().string();
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        return fail(failed("open the folder", folder));
    }
    // Only a program file is replaced, and the new file takes its mode: a link planted at the
    // path would give its own (every bit set) and a folder or pipe is no program.
    struct stat old {};
    if (::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(failed("inspect", program));
    }
    if (!S_ISREG(old.st_mode)) {
        return fail(
            fmt::format("could not replace {}: it is not a regular file", program.string()));
    }
    auto created = create_sibling(dir.get(), name);
    if (!created) {
        return fail(fmt::format("could not create a file beside {}: {}", program.string(),
                                created.error()));
    }
    UniqueFd file(created->first);
    const std::string& sibling = created->second;
    const auto discard = [&](std::string text) {
        ::unlinkat(dir.get(), sibling.c_str(), 0);
        return fail(std::move(text));
    };
    const std::filesystem::path sibling_path = folder / sibling;
    struct stat written {};
    if (::fstat(file.get(), &written) != 0) {
        return discard(failed("inspect", sibling_path));
    }
    if (!write_all(file.get(), bytes)) {
        return discard(failed("write to", sibling_path));
    }
    if (::fchmod(file.get(), old.st_mode & 07777) != 0) {
        return discard(failed("set the mode of", sibling_path));
    }
    if (::fsync(file.get()) != 0 || !file.close()) {
        return discard(failed("write to", sibling_path));
    }
    if (before_rename) {
        before_rename();
    }
    // The name must still be the file written: whatever took its place in between is not ours to
    // install, nor to delete.
    struct stat now {};
    if (::fstatat(dir.get(), sibling.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != written.st_dev || now.st_ino != written.st_ino) {
        return fail(
            fmt::format("could not replace {}: the new file {} was changed before it took "
                        "the program's place",
                        program.string(), sibling_path.string()));
    }
    if (::renameat(dir.get(), sibling.c_str(), dir.get(), name.c_str()) != 0) {
        return discard(failed("replace", program));
    }
    // The rename itself should survive a power cut as well; a failure here changes nothing.
    ::fsync(dir.get());
    return {};
}

Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The new program starts with no signal blocked or ignored, whatever this process set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        return fail(fmt::format("could not start {}: {}", program.string(), os_error_text(error)));
    }
    return {};
}

}  // namespace tw
