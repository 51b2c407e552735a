/*
 * Puts the byte cap, as plain ungrouped digits, into the error text.
 */
#include "platform/http_client.hpp"

#include <fmt/format.h>

namespace tw {

std::string body_too_large_text(std::uint64_t max_bytes) {
    return fmt::format("the answer is larger than {} bytes", max_bytes);
}

}  // namespace tw
