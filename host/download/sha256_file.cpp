/*
 * Hashes a file block by block on the calling thread, with a way to stop between blocks. The path
 * version opens the file and passes the pause flag on as the stop question; the loop itself works
 * on an open file and reads into a buffer that belongs to the thread.
 */
#include "download/sha256_file.hpp"

#include <new>

#include "download/file_messages.hpp"
#include "download/sha256.hpp"

namespace tw {

namespace {

constexpr std::align_val_t PAGE{4096};

struct AlignedBlock {
    char* bytes = static_cast<char*>(::operator new(HASH_BUFFER_SIZE, PAGE));
    AlignedBlock() = default;
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    // The alignment has to be the one given to operator new, or the release is undefined.
    ~AlignedBlock() { ::operator delete(bytes, PAGE); }
};

}  // namespace

// The span is overwritten by the next hash on the same thread, so it must not be kept or passed to
// another thread.
std::span<char> hash_read_buffer() {
    // A fresh MiB for each of thousands of small files costs more than hashing them.
    thread_local AlignedBlock block;
    return {block.bytes, HASH_BUFFER_SIZE};
}

Result<std::string> sha256_open_file(FileHandle& file, const std::filesystem::path& shown,
                                     const std::function<bool()>& stop,
                                     std::atomic<std::uint64_t>* counter) {
    if (stop()) {
        return fail("paused");
    }
    Sha256 hash;
    const std::span<char> buffer = hash_read_buffer();
    file.advise_sequential();
    for (;;) {
        auto n = file.read(buffer);
        if (!n) {
            return fail(could_not("read", shown, n.error()));
        }
        // Only a read of zero bytes ends the file; a short read is hashed and the loop goes on. A
        // 2.5 MiB file read in full blocks takes four reads, the last one empty.
        if (*n == 0) {
            return hash.hex_digest();
        }
        // Only the first n bytes are new; the rest of the buffer still holds an earlier block.
        hash.update(buffer.first(*n));
        if (counter != nullptr) {
            counter->fetch_add(*n);
        }
        if (stop()) {
            return fail("paused");
        }
    }
}

Result<std::string> sha256_file(const std::filesystem::path& path, const std::atomic<bool>& pause,
                                std::atomic<std::uint64_t>* counter) {
    auto file = open_for_reading(path);
    if (!file) {
        return fail(could_not("open", path, file.error()));
    }
    return sha256_open_file(
        *file, path, [&] { return pause.load(); }, counter);
}

}  // namespace tw
