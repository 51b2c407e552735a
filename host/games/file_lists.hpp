#pragma once
// Entries of a build's file list as the page and the games server send them.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

struct ManifestFile {
    std::string path;  // relative to the install folder, "/" between parts
    std::uint64_t size = 0;
    std::string sha256;  // hexadecimal, compared without regard to letter case

    bool operator==(const ManifestFile&) const = default;
};

// An entry of the quick check's and of the folder locating's lists: path and size only.
struct SizedFile {
    std::string path;
    std::uint64_t size = 0;

    bool operator==(const SizedFile&) const = default;
};
using QuickFile = SizedFile;
using LocateFile = SizedFile;

// A JSON array of entries, each an object {path, size, sha256} (any order, other keys ignored,
// none of the three given twice) or an array of exactly those three values in that order.
Result<std::vector<ManifestFile>> manifest_files_from_value(const Json& value);

// A JSON array of entries, each an object {path, size} (any order, other keys ignored, neither
// given twice) or an array [path, size].
Result<std::vector<SizedFile>> sized_files_from_value(const Json& value);

Json to_json(const ManifestFile& file);

// The paths of the list, in list order.
std::vector<std::string> manifest_paths(const std::vector<ManifestFile>& files);

}  // namespace tw
