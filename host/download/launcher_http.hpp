#pragma once
// The launcher's own HTTP clients: one user agent everywhere, a whole-request time-out for the
// short exchanges. Download runs drive their own transfers with the same user agent.
#include <chrono>
#include <memory>
#include <string_view>

#include "platform/http_client.hpp"

namespace tw {

inline constexpr std::string_view USER_AGENT = "TarnwickLauncher/0.3.27";
inline constexpr std::chrono::milliseconds HTTP_TIMEOUT{20'000};
inline constexpr std::chrono::milliseconds DOWNLOAD_CONNECT_TIMEOUT{15'000};

HttpRequest& set_user_agent(HttpRequest& request);

// Every request sent through it carries the user agent and the 20 s time-out.
std::unique_ptr<HttpClient> http_client(std::unique_ptr<HttpClient> transport);

}  // namespace tw
