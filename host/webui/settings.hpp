#pragma once
// Build-time settings: the servers, the product and the address scopes. One source
// (config/services.json) feeds both this header and the page's copy, so they cannot drift; the
// page's background comes from the page's own style tokens.
#include <string_view>

#include "webui/page_style.generated.hpp"
#include "webui/settings.generated.hpp"

namespace tw::settings {

inline constexpr std::string_view GAMES_API_SUFFIX = "/api";

}  // namespace tw::settings
