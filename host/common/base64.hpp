#pragma once
// Standard base64 ("+", "/", "=" padding), as signature files and keys carry it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Only the canonical form: a length that is a multiple of four, padding only at the end, no white
// space, unused bits zero. Anything else is none, so a cut or altered text never decodes to
// something shorter that happens to read.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tw
