/*
 * Cuts a "/"-separated path into the folders on the way and the last name, by text alone.
 */
#include "games/install/relative_path.hpp"

namespace tw {

RelativePath split_relative(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const auto part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // "a//./b/c.txt" gives the folders a and b and the name c.txt. A ".." is kept as a part,
        // so the path must have been checked before.
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    RelativePath out;
    if (!parts.empty()) {
        out.name = std::move(parts.back());
        parts.pop_back();
    }
    out.folders = std::move(parts);
    return out;
}

}  // namespace tw
