#pragma once
// The outcome of a file-system call: a value, or the operating system's error code, which the
// callers turn into their own "Could not ..." texts.
#include <expected>
#include <system_error>

namespace tw {

template <class T>
using IoResult = std::expected<T, std::error_code>;

inline std::unexpected<std::error_code> io_fail(int code) {
    return std::unexpected<std::error_code>(std::error_code(code, std::system_category()));
}

}  // namespace tw
