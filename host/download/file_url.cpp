/*
 * Builds a file's address by joining fixed parts with percent-encoded segments. The path is cut at
 * each "/" and its pieces are encoded one at a time, because the encoder would turn a "/" into
 * "%2F".
 */
#include "download/file_url.hpp"

#include "games/game_id.hpp"

namespace tw {

std::string encode_segment(std::string_view segment) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char ch : segment) {
        // Where char is signed, a byte above 0x7F would be negative and the shift below would
        // index before the table. As unsigned, the bytes C3 A9 give "%C3%A9".
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '*' || c == '-' || c == '.' || c == '_';
        if (keep) {
            out.push_back(ch);
        } else if (c == ' ') {
            out += "%20";
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string file_url(std::string_view base, std::string_view game, std::string_view build,
                     std::string_view path) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    std::string url(base);
    url += "/games/" + encode_segment(game) + "/builds/" + encode_segment(build) + "/files/";
    std::size_t from = 0;
    for (;;) {
        std::size_t slash = path.find('/', from);
        // The last piece runs to the end of the path. An empty piece adds nothing, so "a//b c"
        // becomes "a//b%20c".
        url += encode_segment(path.substr(
            from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) {
            return url;
        }
        url.push_back('/');
        from = slash + 1;
    }
}

std::string base_game_id(std::string_view id) {
    auto parsed = parse_game_id(id);
    return parsed ? parsed->base : std::string(id);
}

}  // namespace tw
