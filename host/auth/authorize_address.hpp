#pragma once
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

inline constexpr std::string_view CLIENT_ID = "launcher";

// "{account_base}/oauth/authorize" with the six sign-in pairs form-encoded, in their fixed order.
// Fails with the address parser's description when the base does not make an address.
Result<std::string> authorize_address(std::string_view account_base, std::string_view redirect_uri,
                                      std::string_view state, std::string_view challenge);

}  // namespace tw
