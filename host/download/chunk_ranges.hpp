#pragma once
// How a large file is cut into chunks, and how much of each chunk is present.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tw {

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;  // start, end (exclusive)

// Every range but the last has the chunk length; a size of 0 gives none; a chunk of 0 counts as 1.
std::vector<ByteRange> chunk_ranges(std::uint64_t size, std::uint64_t chunk);

// Each done value capped at its chunk's length; one entry per pair of entries.
std::vector<std::uint64_t> clamp_done(const std::vector<std::uint64_t>& done,
                                      const std::vector<ByteRange>& ranges);

bool chunk_incomplete(const std::vector<std::uint64_t>& done, const std::vector<ByteRange>& ranges,
                      std::size_t index);

}  // namespace tw
