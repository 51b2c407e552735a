/*
 * Searches the whole text for a raw NUL byte; a NUL at index 0 is reported as byte 1.
 */
#include "common/json_text.hpp"

#include <fmt/format.h>

namespace tw {

Status refuse_nul_bytes(std::string_view text) {
    if (const std::size_t at = text.find('\0'); at != std::string_view::npos) {
        return fail(
            fmt::format("parse error at byte {}: a NUL byte, which JSON text never holds", at + 1));
    }
    return {};
}

}  // namespace tw
