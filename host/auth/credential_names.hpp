#pragma once
// The launcher's entries in the credential store.
#include <string_view>

namespace tw {

inline constexpr std::string_view KEYRING_SERVICE = "Tarnwick Launcher";
inline constexpr std::string_view REFRESH_TOKEN_USER = "refresh-token";
// Never written by the launcher; removed at sign-out and after each partner exchange so that no
// older partner token stays behind.
inline constexpr std::string_view BRACKENMOOR_TOKEN_USER = "brackenmoor-refresh-token";

}  // namespace tw
