#pragma once
// Minisign signatures of update packages, checked with OpenSSL: a public-key block (a comment
// line and the "Ed" key line) and a signature file (comment, signature line, trusted comment,
// global signature). "Ed" signs the package itself, "ED" its BLAKE2b-512 digest; the global
// signature covers the signature and the trusted comment, so neither can be swapped alone.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The key as the settings hold it: base64 of the two-line public-key block.
Result<MinisignKey> read_minisign_key(std::string_view base64_block);

// The key id as minisign prints it: upper-case hexadecimal, without leading zeros.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Checks `message` against `base64_signature` (base64 of the whole signature file) by `key`, and
// that the trusted comment names `version` in a tab-separated "version:" field. A signature
// without that field is refused: it could be replayed for any version, an older one included.
Status verify_minisign(std::span<const std::uint8_t> message, std::string_view base64_signature,
                       const MinisignKey& key, std::string_view version);

}  // namespace tw
