/*
 * Cuts UTF-8 text after a number of characters, without copying it.
 */
#include "shell/text_cut.hpp"

namespace tw {

std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        // With n = 1, "éa" is cut at byte 2, where the second character starts.
        if (!continuation && chars++ == n) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace tw
