#pragma once
// The longest name the system takes for one folder entry and for a whole path, in bytes and
// without the terminating zero byte.
#include <cstddef>

namespace tw {

inline constexpr std::size_t MAX_NAME_BYTES = 255;
inline constexpr std::size_t MAX_PATH_BYTES = 4095;

}  // namespace tw
