/*
 * Prepares a file for download in chunks and keeps the record that lets a later run resume it.
 * What each chunk already holds comes from the sidecar if it fits the listed file and the part
 * file, or from the part file's length if no sidecar can be read. Preparation then leaves a saved
 * sidecar and a part file of full size, into which chunks can be written in any order.
 */
#include "download/chunked_file.hpp"

#include <cerrno>

#include <algorithm>
#include <numeric>
#include <optional>

#include "download/file_messages.hpp"
#include "download/sha256.hpp"
#include "download/sidecar.hpp"

namespace tw {

namespace {

// A sidecar is a few hundred bytes; anything far larger is not one and is not read whole.
constexpr std::size_t SIDECAR_READ_LIMIT = 1 << 20;

std::optional<Sidecar> read_sidecar(const FileSpot& spot) {
    auto file = spot.folder->open_file(spot.sidecar_name(), FileOpen::Read);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        auto n = file->read(buffer);
        if (!n) {
            return std::nullopt;
        }
        if (*n == 0) {
            break;
        }
        text.append(buffer, *n);
        // Checked after each read, so the text passes the limit by one buffer at most.
        if (text.size() > SIDECAR_READ_LIMIT) {
            return std::nullopt;
        }
    }
    return parse_sidecar(text);
}

// The part file an earlier run left, open for writing: none when the name is free or holds
// something that is not this run's own plain file (a link, a pipe, a file with another name),
// which is then replaced as a whole file's job replaces it, rather than failing every run.
Result<std::optional<FileHandle>> open_own_part(const FileSpot& spot) {
    auto part = spot.folder->open_file(spot.part_name(), FileOpen::WriteExisting);
    if (part) {
        return std::optional<FileHandle>(std::move(*part));
    }
    const std::error_code& error = part.error();
    if (error.category() == file_refusal_category() || error.value() == ENOENT ||
        error.value() == ELOOP) {
        return std::optional<FileHandle>();
    }
    return fail(could_not("open", spot.part_path(), error));
}

// Treats the part file as one unbroken run from the start: a length of 6 over 0-4, 4-8 and 8-10
// gives 4, 2 and 0. Testing against start first keeps the subtraction from wrapping.
std::vector<std::uint64_t> contiguous_done(std::uint64_t part_len,
                                           const std::vector<ByteRange>& ranges) {
    std::vector<std::uint64_t> done;
    for (const auto& [start, end] : ranges) {
        done.push_back(part_len <= start ? 0 : std::min(end - start, part_len - start));
    }
    return done;
}

}  // namespace

std::uint64_t ChunkedFile::done_total() const {
    // The 64-bit starting value sets the type of the sum; a plain 0 would add up in int.
    return std::accumulate(done.begin(), done.end(), std::uint64_t{0});
}

Result<ChunkedFile> prepare_chunked_file(const ManifestFile& file, FileSpot spot,
                                         std::uint64_t chunk) {
    ChunkedFile out;
    out.file = file;
    out.ranges = chunk_ranges(file.size, chunk);
    out.chunk = chunk;
    const std::size_t n = out.ranges.size();

    auto part = open_own_part(spot);
    if (!part) {
        return fail(part.error());
    }
    std::optional<std::uint64_t> part_len;
    if (*part) {
        auto len = (*part)->size();
        if (!len) {
            return fail(could_not("read", spot.part_path(), len.error()));
        }
        part_len = *len;
    }
    auto sidecar = read_sidecar(spot);
    if (sidecar) {
        // The part file must have its full length, because preparation gives it that size before
        // chunks are written. On a mismatch every chunk starts at 0 and the length is not used
        // instead, as a file sized in advance says nothing about what has arrived.
        bool matches = same_digest_text(sidecar->sha256, file.sha256) &&
                       sidecar->size == file.size && sidecar->chunk == chunk && part_len &&
                       sidecar->done.size() == n && *part_len == file.size;
        out.done =
            matches ? clamp_done(sidecar->done, out.ranges) : std::vector<std::uint64_t>(n, 0);
    } else if (!part_len || *part_len > file.size) {
        // A part file longer than the listed file cannot be a beginning of it, so nothing is kept.
        out.done.assign(n, 0);
    } else {
        out.done = contiguous_done(*part_len, out.ranges);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // ChunkJob::complete() counts this down and verifies at the last one, so chunks that are
        // already full must not be included.
        out.remaining += chunk_incomplete(out.done, out.ranges, i) ? 1 : 0;
    }
    out.spot = std::move(spot);

    // Saved before the part file is given its full size. Were the run to end between the two steps
    // in the other order, the next one could find a full-length file without a sidecar and take
    // every chunk as present.
    if (auto saved = save_sidecar(out); !saved) {
        return fail(saved.error());
    }
    if (!*part) {
        auto fresh = out.spot.folder->open_file(out.spot.part_name(), FileOpen::CreateFresh);
        if (!fresh) {
            return fail(could_not("create", out.spot.part_path(), fresh.error()));
        }
        part->emplace(std::move(*fresh));
    }
    if (auto sized = (*part)->set_size(file.size); !sized) {
        return fail(could_not("write to", out.spot.part_path(), sized.error()));
    }
    return out;
}

Status save_sidecar(const ChunkedFile& file) {
    // Once restart is set, saving does nothing and reports success, so a job still closing its
    // stream cannot bring back a sidecar that the verification removed.
    if (file.restart) {
        return {};
    }
    const std::string text =
        serialise_sidecar(Sidecar{file.file.sha256, file.file.size, file.chunk, file.done});
    const FileSpot& spot = file.spot;
    // Written under a temporary name and then renamed, so a write that fails halfway leaves the
    // earlier sidecar as it was.
    auto temp = spot.folder->open_file(spot.sidecar_temp_name(), FileOpen::CreateFresh);
    if (!temp) {
        return fail(could_not("write to", spot.sidecar_temp_path(), temp.error()));
    }
    if (auto written = temp->write_all_at(0, text); !written) {
        return fail(could_not("write to", spot.sidecar_temp_path(), written.error()));
    }
    temp->close();
    if (auto renamed = spot.folder->rename(spot.sidecar_temp_name(), spot.sidecar_name());
        !renamed) {
        return fail(could_not("rename", spot.sidecar_path(), renamed.error()));
    }
    return {};
}

// Both files go, so that the next preparation starts from 0; a failed removal is ignored.
void delete_partial(const ChunkedFile& file) {
    (void)file.spot.folder->remove_file(file.spot.part_name());
    (void)file.spot.folder->remove_file(file.spot.sidecar_name());
}

}  // namespace tw
