/*
 * Turns JSON file lists into typed entries and back, refusing malformed input with a text that
 * says what was wrong. A list goes element by element through a reader for its entry type; the
 * reader first has the entry's fields picked out by position, whichever of the two forms it came
 * in, and then converts them one at a time. The first error ends the whole list, so a caller gets
 * either all entries or none. Paths and hashes are checked only for being strings.
 */
#include "games/file_lists.hpp"

#include <array>

#include <fmt/format.h>

#include "common/json_read.hpp"
#include "common/json_repeats.hpp"

namespace tw {
namespace {

constexpr std::string_view kManifestFile = "struct ManifestFile";
constexpr std::string_view kSizedFile = "struct SizedFile";

// The values of one entry in field order, from either form: an object with each of these keys
// once (any order, other keys ignored) or an array of exactly these values in this order.
template <std::size_t N>
Result<std::array<const Json*, N>> entry_fields(const Json& entry,
                                                const std::array<const char*, N>& keys,
                                                std::string_view record) {
    // These point into entry and copy nothing, so they are valid only while entry lives unchanged.
    std::array<const Json*, N> values{};
    if (entry.is_object()) {
        // The bridge keeps a repeated member, so a field given twice is seen and refused.
        for (const char* key : keys) {
            if (members_named(entry, key) > 1) {
                return fail(duplicate_field_text(key));
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            const auto it = entry.find(keys[i]);
            if (it == entry.end()) {
                return fail(fmt::format("missing field `{}`", keys[i]));
            }
            values[i] = &*it;
        }
        return values;
    }
    if (!entry.is_array()) {
        return fail(json_read::invalid_type(entry, record));
    }
    // Unlike extra keys in an object, extra values are an error: a three-value array read as
    // SizedFile gives "invalid length 3, expected struct SizedFile with 2 elements".
    if (entry.size() != N) {
        return fail(fmt::format("invalid length {}, expected {} with {} elements", entry.size(),
                                record, N));
    }
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = &entry[i];
    }
    return values;
}

// The path and size both forms begin with.
Result<SizedFile> path_and_size(const Json& path, const Json& size) {
    auto p = json_read::string(path);
    if (!p)
        return fail(p.error());
    // Read after the path, so when both are wrong the path's error is the one reported.
    auto s = json_read::u64(size);
    if (!s)
        return fail(s.error());
    return SizedFile{std::move(*p), *s};
}

Result<ManifestFile> manifest_file_from_entry(const Json& entry) {
    auto fields = entry_fields<3>(entry, {"path", "size", "sha256"}, kManifestFile);
    if (!fields)
        return fail(fields.error());
    // Positions follow the key list passed above: 0 is path, 1 is size and 2 is sha256. Reordering
    // that list would mix up the values.
    auto sized = path_and_size(*(*fields)[0], *(*fields)[1]);
    if (!sized)
        return fail(sized.error());
    auto sha = json_read::string(*(*fields)[2]);
    if (!sha)
        return fail(sha.error());
    return ManifestFile{std::move(sized->path), sized->size, std::move(*sha)};
}

Result<SizedFile> sized_file_from_entry(const Json& entry) {
    auto fields = entry_fields<2>(entry, {"path", "size"}, kSizedFile);
    if (!fields)
        return fail(fields.error());
    return path_and_size(*(*fields)[0], *(*fields)[1]);
}

template <class Entry, class Read>
Result<std::vector<Entry>> entries_from_value(const Json& value, Read read) {
    if (!value.is_array()) {
        return fail(json_read::invalid_type(value, "a sequence"));
    }
    // An empty array is valid and gives an empty list. Repeated paths are kept as separate
    // entries.
    std::vector<Entry> entries;
    entries.reserve(value.size());
    for (const Json& element : value) {
        auto entry = read(element);
        if (!entry) {
            return fail(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace

Result<std::vector<ManifestFile>> manifest_files_from_value(const Json& value) {
    return entries_from_value<ManifestFile>(value, manifest_file_from_entry);
}

Result<std::vector<SizedFile>> sized_files_from_value(const Json& value) {
    return entries_from_value<SizedFile>(value, sized_file_from_entry);
}

Json to_json(const ManifestFile& file) {
    return Json{{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}};
}

std::vector<std::string> manifest_paths(const std::vector<ManifestFile>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const ManifestFile& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

}  // namespace tw
