/*
 * Lists, describes and reads files beneath a root folder without following links below it. Each
 * call starts again from root: open_folder walks the relative path level by level, and the last
 * name is then looked up or opened against that folder's descriptor. The object holds no state
 * between calls. Failures come back as an empty list or nullopt, without a reason.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/clock.hpp"
#include "platform/evidence_files.hpp"
#include "platform/linux/unique_fd.hpp"

namespace tw {
namespace {

// Refuses names that would leave the folder or stay in it, so each name passed to openat or
// fstatat is one step down.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The folder root/rel, each level below root opened without following a link.
UniqueFd open_folder(const std::filesystem::path& root, const std::filesystem::path& rel) {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const auto& part : rel) {
        if (!dir) {
            return dir;
        }
        const std::string name = part.string();
        // An empty rel never enters the loop and yields root itself. An absolute rel has "/" as
        // its first part and is refused here, as is one containing "..".
        if (!plain_name(name)) {
            return UniqueFd();
        }
        // The child is opened relative to the parent's descriptor before the assignment replaces
        // that parent.
        dir = UniqueFd(
            ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

// Converts to FILETIME ticks of 100 ns: 1 s and 250 ns after the Unix epoch is FILETIME_UNIX_EPOCH
// + 10,000,002. Times before 1970 become 0, since the cast to unsigned would wrap.
std::uint64_t ticks_of(const struct timespec& t) {
    if (t.tv_sec < 0) {
        return 0;
    }
    return FILETIME_UNIX_EPOCH + static_cast<std::uint64_t>(t.tv_sec) * 10'000'000ULL +
           static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

EvidenceEntry entry_of(std::string name, const struct stat& st) {
    EvidenceEntry entry;
    entry.name = std::move(name);
    // Both callers fill st without following links, so a link ends up as Other.
    entry.kind = S_ISREG(st.st_mode)   ? EvidenceEntry::Kind::File
                 : S_ISDIR(st.st_mode) ? EvidenceEntry::Kind::Folder
                                       : EvidenceEntry::Kind::Other;
    entry.modified = ticks_of(st.st_mtim);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    return entry;
}

// A regular file root/rel, opened without following a link; FIFOs and devices are refused
// before anything blocks on them.
UniqueFd open_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                   struct stat& st) {
    const std::string name = rel.filename().string();
    if (!plain_name(name)) {
        return UniqueFd();
    }
    const UniqueFd dir = open_folder(root, rel.parent_path());
    if (!dir) {
        return UniqueFd();
    }
    // O_NONBLOCK lets the open of a FIFO return even when it has no writer.
    UniqueFd file(
        ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The type is tested on the open descriptor, so it is the very file later read, whatever
    // happens to the name meanwhile. st also gives read_tail its size.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return UniqueFd();
    }
    return file;
}

std::optional<std::string> read_range(const UniqueFd& file, std::uint64_t offset,
                                      std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    // pread may return less than asked, so it repeats until the range is full or the file ends.
    // Asking for 100 bytes of a 40-byte file reads 40, then 0, and the result is cut to 40.
    while (done < length) {
        const ssize_t n = ::pread(file.get(), bytes.data() + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // An error other than an interruption discards the bytes already read.
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

class OpenatEvidenceFiles final : public EvidenceFiles {
  public:
    std::vector<EvidenceEntry> list(const std::filesystem::path& root,
                                    const std::filesystem::path& rel) override {
        std::vector<EvidenceEntry> entries;
        UniqueFd dir = open_folder(root, rel);
        // A folder that cannot be opened gives the same empty list as an empty one.
        if (!dir) {
            return entries;
        }
        // fdopendir takes over the descriptor it gets and closedir closes it, so it gets a
        // duplicate; dir stays open for the fstatat calls.
        const int listing_fd = ::dup(dir.get());
        DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
        if (listing == nullptr) {
            if (listing_fd >= 0)
                ::close(listing_fd);
            return entries;
        }
        while (const dirent* item = ::readdir(listing)) {
            const std::string name = item->d_name;
            struct stat st {};
            // This drops "." and "..", and also an entry that has vanished since readdir named it.
            if (!plain_name(name) ||
                ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            entries.push_back(entry_of(name, st));
        }
        ::closedir(listing);
        return entries;
    }

    std::optional<EvidenceEntry> details(const std::filesystem::path& root,
                                         const std::filesystem::path& rel) override {
        const std::string name = rel.filename().string();
        const UniqueFd dir = open_folder(root, rel.parent_path());
        struct stat st {};
        // The last name is only looked up, not opened, so links and FIFOs can be described too.
        if (!plain_name(name) || !dir ||
            ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return entry_of(name, st);
    }

    std::optional<std::string> read_head(const std::filesystem::path& root,
                                         const std::filesystem::path& rel, std::size_t n) override {
        struct stat st {};
        const UniqueFd file = open_file(root, rel, st);
        if (!file) {
            return std::nullopt;
        }
        return read_range(file, 0, n);
    }

    std::optional<std::string> read_tail(const std::filesystem::path& root,
                                         const std::filesystem::path& rel, std::size_t n) override {
        struct stat st {};
        const UniqueFd file = open_file(root, rel, st);
        if (!file) {
            return std::nullopt;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // For 100 bytes and n = 30 the read starts at 70; for 20 bytes it starts at 0 and takes
        // all 20. Testing size > n first keeps the unsigned subtraction from wrapping.
        const std::uint64_t start = size > n ? size - n : 0;
        return read_range(file, start, static_cast<std::size_t>(size - start));
    }
};

}  // namespace

std::shared_ptr<EvidenceFiles> make_evidence_files() {
    return std::make_shared<OpenatEvidenceFiles>();
}

}  // namespace tw
