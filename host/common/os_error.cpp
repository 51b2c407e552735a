/*
 * Turns errno-style codes into text with strerror and appends the number.
 */
#include "common/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tw {

std::string os_error_text(int code) {
    std::string message = std::strerror(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return fmt::format("{} (os error {})", message, code);
}

std::string os_error_text(const std::error_code& ec) {
    // Only these two categories are treated as errno values; other categories supply their own
    // message, without a number.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return os_error_text(ec.value());
    }
    return ec.message();
}

std::string last_os_error_text() {
    // Call this straight after the failure, since any library call in between may change errno.
    return os_error_text(errno);
}

}  // namespace tw
