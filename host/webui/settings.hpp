#pragma once
// Build-time settings: the servers, the product and the address scopes. One source
// (config/services.json) feeds both this header and the page's copy, so they cannot drift.
#include <string_view>

#include "webui/settings.generated.hpp"

namespace tw::settings {

inline constexpr std::string_view GAMES_API_SUFFIX = "/api";

}  // namespace tw::settings
