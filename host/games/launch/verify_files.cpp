/*
 * Proves that listed files on disk have the expected size and digest, and hands back the open
 * handles. verify_check_list sends each entry to the task runner as one open_and_hash call, waits
 * for it, and compares the result itself before going on to the next. The handle that was hashed
 * is the one returned, so what the caller holds is what was checked.
 */
#include "games/launch/verify_files.hpp"

#include <fmt/format.h>

#include <atomic>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/sha256.hpp"
#include "download/sha256_file.hpp"
#include "games/launch/hash_wait.hpp"
#include "games/safe_paths.hpp"
#include "platform/read_share.hpp"

namespace tw {
namespace {

struct HashedFile {
    FileHandle file;
    std::string digest;
    std::uint64_t bytes = 0;
};

// Opening and hashing one entry: blocking file work, done on the blocking pool.
Result<HashedFile> open_and_hash(const std::filesystem::path& install, const ManifestFile& entry) {
    // Joined first, so an entry such as "../x" is refused before the disk is touched.
    auto full = safe_join(install, entry.path);
    if (!full) {
        return fail(std::move(full.error()));
    }
    // Tested apart from opening so that a missing file, or a folder in its place, gets the advice
    // to repair instead of a system error text.
    if (!exists_as_file(*full)) {
        return fail(fmt::format("{} was not found in {}. Repair the game.", entry.path,
                                path_text(install)));
    }
    auto file = open_read_shared(*full);
    if (!file) {
        return fail(fmt::format("could not open the game program {}: {}", path_text(*full),
                                os_error_text(file.error())));
    }
    // Filled in by the hashing call; the caller compares it with the listed size.
    std::atomic<std::uint64_t> bytes{0};
    auto digest = sha256_open_file(
        *file, *full, [] { return false; }, &bytes);
    if (!digest) {
        return fail(std::move(digest.error()));
    }
    return HashedFile{std::move(*file), std::move(*digest), bytes.load()};
}

}  // namespace

// The error_code overload does not throw on a file system error: a path that cannot be examined
// simply answers false.
bool exists_as_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Entries are handled one at a time and the first failure stops the loop, so later files are not
// opened. An empty list succeeds with no handles.
Result<std::vector<FileHandle>> verify_check_list(TaskRunner& tasks,
                                                  const std::filesystem::path& install,
                                                  const std::vector<ManifestFile>& list) {
    std::vector<FileHandle> kept;
    kept.reserve(list.size());
    for (const ManifestFile& entry : list) {
        // The task borrows install and entry by reference; this holds because its result is
        // awaited here, before the loop moves on.
        auto hashed = wait_for_hash<HashedFile>(
            tasks, [&install, &entry] { return open_and_hash(install, entry); });
        if (!hashed) {
            return fail(std::move(hashed.error()));
        }
        if (hashed->bytes != entry.size || !same_digest_text(hashed->digest, entry.sha256)) {
            return fail(fmt::format(
                "{} does not match this game's official files, so it was not started. Use Scan "
                "and Repair.",
                entry.path));
        }
        kept.push_back(std::move(hashed->file));
    }
    return kept;
}

}  // namespace tw
