#pragma once
// How commands taking a file list decode it.
#include <vector>

#include "command/arg_codec.hpp"
#include "games/file_lists.hpp"

namespace tw {

template <>
struct ArgCodec<std::vector<ManifestFile>> {
    static Result<std::vector<ManifestFile>> read(const Json& v) {
        return manifest_files_from_value(v);
    }
};
template <>
struct ArgCodec<std::vector<SizedFile>> {
    static Result<std::vector<SizedFile>> read(const Json& v) { return sized_files_from_value(v); }
};

}  // namespace tw
