/*
 * Makes the random texts and the hashed challenge of the sign-in. Random bytes and SHA-256 digests
 * both leave through base64url, so the results consist only of characters that form encoding keeps
 * as they are.
 */
#include "auth/pkce.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace tw {

Status secure_random(std::span<std::uint8_t> bytes) {
    // RAND_bytes reports success with exactly 1 and takes its length as an int, so the span must
    // stay within that range.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        return fail(text[0] != '\0' ? text : "the random source failed");
    }
    return {};
}

std::string base64url(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact length without padding: 32 bytes give (128 + 2) / 3 = 43 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left over gives two characters and two bytes give three, with the missing low bits
    // zero and no "=" added: the single byte 0xFF becomes "_w".
    if (rest == 1) {
        const unsigned v = bytes[i] << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

// n counts the raw bytes, not the characters returned. The source is a parameter, so a caller can
// supply its own bytes.
Result<std::string> random_bytes(std::size_t n, const RandomSource& source) {
    std::vector<std::uint8_t> bytes(n);
    if (auto filled = source(bytes); !filled) {
        return fail("random: " + filled.error());
    }
    return base64url(bytes);
}

// Hashes the verifier's characters as they are sent, not the bytes they encode, as the S256 method
// requires.
std::string code_challenge(std::string_view verifier) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(digest);
}

}  // namespace tw
