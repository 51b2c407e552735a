#include "download/sha256_file.hpp"

#include <vector>

#include "download/file_messages.hpp"
#include "download/sha256.hpp"

namespace tw {

Result<std::string> sha256_open_file(FileHandle& file, const std::filesystem::path& shown,
                                     const std::function<bool()>& stop,
                                     std::atomic<std::uint64_t>* counter) {
    if (stop()) {
        return fail("paused");
    }
    Sha256 hash;
    // One buffer per hashing thread: a fresh MiB for each of thousands of small files costs more
    // than hashing them.
    thread_local std::vector<char> buffer(HASH_BUFFER_SIZE);
    for (;;) {
        auto n = file.read(buffer);
        if (!n) {
            return fail(could_not("read", shown, n.error()));
        }
        if (*n == 0) {
            return hash.hex_digest();
        }
        hash.update(std::span<const char>(buffer.data(), *n));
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
