#pragma once
#include <string_view>

namespace tw {

// The private scheme and host under which the shell serves the embedded page.
inline constexpr std::string_view APP_SCHEME = "twapp";
inline constexpr std::string_view APP_HOST = "app.tarnwick.ui";
inline constexpr std::string_view APP_ORIGIN = "twapp://app.tarnwick.ui";

}  // namespace tw
