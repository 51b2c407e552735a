#pragma once
// A large file fetched in chunks during one run, and its resume record on disk.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "download/chunk_ranges.hpp"
#include "download/file_spot.hpp"
#include "games/file_lists.hpp"

namespace tw {

class PrefixHash;

// A chunk job rewrites the sidecar once it has written more than this since its last save.
inline constexpr std::uint64_t SIDECAR_SAVE_BYTES = 8'388'607;

// Owned by the run. The jobs of its chunks may run on different loops of the run, so they touch
// it only while they hold `lock` (the hash has a lock of its own, but not the pointer to it).
struct ChunkedFile {
    ManifestFile file;
    FileSpot spot;
    std::vector<ByteRange> ranges;
    std::uint64_t chunk = 0;
    std::vector<std::uint64_t> done;   // per chunk: bytes present from its start
    std::uint64_t remaining = 0;       // chunks incomplete when planned; the last one verifies
    bool restart = false;              // set once: the sidecar is no longer written
    std::shared_ptr<PrefixHash> hash;  // from the first job of the file on: hashes what is present
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::mutex> write_lock = std::make_shared<std::mutex>();  // its chunks' writes

    std::uint64_t done_total() const;
};

// Takes up what an earlier run left (a matching sidecar, or a part file read as contiguous
// bytes), saves the sidecar and gives the part file its full length.
Result<ChunkedFile> prepare_chunked_file(const ManifestFile& file, FileSpot spot,
                                         std::uint64_t chunk);

// Whole, through "<sidecar>.tmp" and a rename; nothing once the file is to restart.
Status save_sidecar(const ChunkedFile& file);

// The part file, then the sidecar; failures ignored.
void delete_partial(const ChunkedFile& file);

}  // namespace tw
