#pragma once
// The random values of one sign-in attempt and the S256 code challenge.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

// Fills the bytes from a cryptographically secure source; the error is the source's description.
using RandomSource = std::function<Status(std::span<std::uint8_t>)>;

// The operating system's secure random source through OpenSSL.
Status secure_random(std::span<std::uint8_t> bytes);

// URL-safe base64 ("-" and "_") without padding.
std::string base64url(std::span<const std::uint8_t> bytes);

// base64url of n random bytes, or "random: {}".
Result<std::string> random_bytes(std::size_t n, const RandomSource& source);

// base64url of the SHA-256 digest of the verifier's ASCII characters.
std::string code_challenge(std::string_view verifier);

}  // namespace tw
