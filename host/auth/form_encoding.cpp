/*
 * Converts text to and from the form encoding that request bodies and the redirect's query share.
 * Encoding works byte by byte and form_body joins the encoded pairs. query_param goes the other
 * way: it cuts the raw query at "&" and "=" first and decodes the pieces afterwards, so an encoded
 * separator inside a value stays part of that value.
 */
#include "auth/form_encoding.hpp"

#include "common/utf8.hpp"

namespace tw {
namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

// Returns -1 for a character that is no hexadecimal digit; form_decode relies on this to leave a
// broken escape alone.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (kept_as_is(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            // The loop variable is an unsigned char, so the shift stays within the table for bytes
            // above 127: byte 0xE9 gives "%E9".
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string form_body(const FormPairs& pairs) {
    std::string body;
    for (const auto& [key, value] : pairs) {
        // The body is empty only before the first pair, because each pair adds at least its "=".
        if (!body.empty()) {
            body.push_back('&');
        }
        body += form_encode(key);
        body.push_back('=');
        body += form_encode(value);
    }
    return body;
}

std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    // Repaired only at the end, because one UTF-8 character may be spread over several escapes, as
    // in "%C3%A9".
    return to_valid_utf8(bytes);
}

std::optional<std::string> query_param(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const auto eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        // The name is decoded before the comparison, so "st%61te" is found as "state".
        if (form_decode(name) == key) {
            return form_decode(value);
        }
    }
    return std::nullopt;
}

}  // namespace tw
