/*
 * Converts bytes to padded base64 text and back, three bytes to four characters at a time through
 * a 24-bit group. Encoding indexes the alphabet with 6-bit slices; decoding uses a reverse table
 * built from that same alphabet at compile time, so the two directions cannot drift apart. Only
 * the last group may carry padding, and the decoder answers none at the first fault, dropping what
 * it had decoded.
 */
#include "common/base64.hpp"

#include <array>

namespace tw {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decode_table() {
    std::array<int, 256> table{};
    // -1 marks every byte outside the alphabet, "=" included, so the decoder refuses padding
    // anywhere but the counted places.
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecode = decode_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes 1, 2, 3 give v = 0x010203, whose 6-bit slices 0, 16, 8, 3 become "AQID".
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing ones count as zero bits: a single byte 1
        // gives 0x010000 and so "AQ==".
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // A padded place only shifts, which keeps the real bits at the top of the 24-bit
            // group. In "A===" only two places count as padding, so the second "=" reaches the
            // table and is refused.
            if (last && j >= 4 - padding) {
                v <<= 6;
                continue;
            }
            const int d = kDecode[static_cast<unsigned char>(c)];
            if (d < 0) {
                return std::nullopt;
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        const std::size_t produced = last ? 3 - padding : 3;
        // The bits a padded group leaves over must be zero, or two texts would decode alike.
        if (last && padding > 0 && (v & ((1u << (8 * padding)) - 1)) != 0) {
            return std::nullopt;
        }
        out += static_cast<char>((v >> 16) & 0xff);
        if (produced > 1) {
            out += static_cast<char>((v >> 8) & 0xff);
        }
        if (produced > 2) {
            out += static_cast<char>(v & 0xff);
        }
    }
    return out;
}

}  // namespace tw
