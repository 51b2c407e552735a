/*
 * Reads /proc files byte by byte and splits their NUL-separated lists.
 */
#include "platform/linux/proc_text.hpp"

#include <fstream>
#include <iterator>

namespace tw {

std::optional<std::string> read_proc_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read until the end rather than by size, as /proc files report a size of 0.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

std::vector<std::string> nul_separated(const std::string& raw) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A closing NUL adds no empty entry, but an empty one between others stays: "a\0\0b\0" gives
    // "a", "", "b".
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        out.push_back(raw.substr(start, stop - start));
        start = stop + 1;
    }
    return out;
}

}  // namespace tw
