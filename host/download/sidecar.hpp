#pragma once
// The resume record of a chunked file (".part.chunks"): which bytes of each chunk are present.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct Sidecar {
    std::string sha256;  // as the file list gives it, not normalised
    std::uint64_t size = 0;
    std::uint64_t chunk = 0;
    std::vector<std::uint64_t> done;  // per chunk: bytes present from the chunk's start

    bool operator==(const Sidecar&) const = default;
};

// One compact object, keys in the order sha256, size, chunk, done.
std::string serialise_sidecar(const Sidecar& sidecar);

// Tolerant of whitespace, key order, extra keys and the four values as an array; strict about a
// missing or repeated key, a value of another type or range, and trailing text. None when the
// text is not a readable sidecar.
std::optional<Sidecar> parse_sidecar(std::string_view text);

}  // namespace tw
