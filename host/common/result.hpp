#pragma once
// The one error model of the host: a value or a user-facing (or technical) error text.
#include <expected>
#include <string>

namespace tw {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace tw
