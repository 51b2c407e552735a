/*
 * Cuts a size into half-open byte ranges and relates the progress of each chunk to its range. A
 * done value counts bytes from its range's start, so both lists must be in the same order.
 */
#include "download/chunk_ranges.hpp"

#include <algorithm>

namespace tw {

std::vector<ByteRange> chunk_ranges(std::uint64_t size, std::uint64_t chunk) {
    std::vector<ByteRange> ranges;
    if (size == 0) {
        return ranges;
    }
    const std::uint64_t step = chunk == 0 ? 1 : chunk;
    std::uint64_t start = 0;
    // Size 10 with chunk 4 gives 0-4, 4-8 and 8-10: at start 8, 4 >= 2 ends the last range at the
    // size.
    for (;;) {
        // start < size here, so size - start cannot wrap and start + step never overflows below.
        const bool last = step >= size - start;
        const std::uint64_t end = last ? size : start + step;
        ranges.emplace_back(start, end);
        if (last) {
            return ranges;
        }
        start = end;
    }
}

std::vector<std::uint64_t> clamp_done(const std::vector<std::uint64_t>& done,
                                      const std::vector<ByteRange>& ranges) {
    std::vector<std::uint64_t> out;
    const std::size_t n = std::min(done.size(), ranges.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(std::min(done[i], ranges[i].second - ranges[i].first));
    }
    return out;
}

bool chunk_incomplete(const std::vector<std::uint64_t>& done, const std::vector<ByteRange>& ranges,
                      std::size_t index) {
    // The index must lie within both lists; it is not checked here.
    return done[index] < ranges[index].second - ranges[index].first;
}

}  // namespace tw
