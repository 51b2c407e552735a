/*
 * Splits paths into names and compares them as text; only nearest_existing looks at the disk.
 * Comparisons resolve neither links nor "..", so callers have to settle both beforehand.
 */
#include "folders/folder_paths.hpp"

#include <algorithm>

namespace tw {

std::vector<std::string> path_components(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further "/" the end is clamped to the size, and the next start lies past it,
        // which ends the loop. "/a//b/" gives "a" and "b".
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
    }
    return parts;
}

std::filesystem::path path_from_components(const std::vector<std::string>& components) {
    std::string text;
    for (const std::string& part : components) {
        text += "/" + part;
    }
    return text.empty() ? std::filesystem::path("/") : std::filesystem::path(text);
}

std::string path_compare_key(const std::filesystem::path& path) {
    std::string text = path.string();
    // The size test keeps "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_compare_key(a) == path_compare_key(b);
}

// Only the shorter length is compared: "/a/b" and "/a/b/c" nest, "/a/b" and "/a/bc" do not. A path
// without names, such as "/", nests with every path.
bool nests_with(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto left = path_components(a.string());
    const auto right = path_components(b.string());
    const std::size_t common = std::min(left.size(), right.size());
    return std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(common),
                      right.begin());
}

std::optional<std::filesystem::path> nearest_existing(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (;;) {
        std::error_code ec;
        if (std::filesystem::exists(current, ec)) {
            return current;
        }
        // At "/" or an empty path parent_path shortens nothing more, so the walk has to end.
        if (!current.has_relative_path()) {
            return std::nullopt;
        }
        current = current.parent_path();
    }
}

}  // namespace tw
