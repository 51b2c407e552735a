#include "games/file_lists.hpp"

#include <fmt/format.h>

#include "common/json_read.hpp"

namespace tw {
namespace {

constexpr std::string_view kManifestFile = "struct ManifestFile";

Result<const Json*> field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return fail(fmt::format("missing field `{}`", key));
    }
    return &*it;
}

Result<ManifestFile> manifest_file_from_object(const Json& object) {
    ManifestFile file;
    auto path = field(object, "path");
    if (!path) return fail(path.error());
    auto size = field(object, "size");
    if (!size) return fail(size.error());
    auto sha = field(object, "sha256");
    if (!sha) return fail(sha.error());
    auto p = json_read::string(**path);
    if (!p) return fail(p.error());
    auto s = json_read::u64(**size);
    if (!s) return fail(s.error());
    auto h = json_read::string(**sha);
    if (!h) return fail(h.error());
    return ManifestFile{std::move(*p), *s, std::move(*h)};
}

Result<ManifestFile> manifest_file_from_array(const Json& array) {
    if (array.size() != 3) {
        return fail(fmt::format("invalid length {}, expected {} with 3 elements", array.size(),
                                kManifestFile));
    }
    auto p = json_read::string(array[0]);
    if (!p) return fail(p.error());
    auto s = json_read::u64(array[1]);
    if (!s) return fail(s.error());
    auto h = json_read::string(array[2]);
    if (!h) return fail(h.error());
    return ManifestFile{std::move(*p), *s, std::move(*h)};
}

}  // namespace

Result<std::vector<ManifestFile>> manifest_files_from_value(const Json& value) {
    if (!value.is_array()) {
        return fail(json_read::invalid_type(value, "a sequence"));
    }
    std::vector<ManifestFile> files;
    files.reserve(value.size());
    for (const Json& entry : value) {
        Result<ManifestFile> file = entry.is_object()  ? manifest_file_from_object(entry)
                                    : entry.is_array() ? manifest_file_from_array(entry)
                                                       : fail(json_read::invalid_type(entry, kManifestFile));
        if (!file) {
            return fail(file.error());
        }
        files.push_back(std::move(*file));
    }
    return files;
}

Result<std::vector<SizedFile>> sized_files_from_value(const Json& value) {
    if (!value.is_array()) {
        return fail(json_read::invalid_type(value, "a sequence"));
    }
    std::vector<SizedFile> files;
    files.reserve(value.size());
    for (const Json& entry : value) {
        if (!entry.is_object()) {
            return fail(json_read::invalid_type(entry, "struct with path and size"));
        }
        auto path = field(entry, "path");
        if (!path) return fail(path.error());
        auto size = field(entry, "size");
        if (!size) return fail(size.error());
        auto p = json_read::string(**path);
        if (!p) return fail(p.error());
        auto s = json_read::u64(**size);
        if (!s) return fail(s.error());
        files.push_back(SizedFile{std::move(*p), *s});
    }
    return files;
}

Json to_json(const ManifestFile& file) {
    return Json{{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}};
}

}  // namespace tw
