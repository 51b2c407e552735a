#pragma once
// The page's HTTP fetch: one request with the page's method, headers and bytes, redirects
// followed by hand so that every hop is checked against the caller's scope again, and the
// Authorization header never carried to another origin. Blocking: run it off the main thread.
// A server that never answers, stalls mid-answer or sends without end cannot hold the calling
// thread for long, and the caller can end a transfer at any moment through the stop token.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct PageFetchRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // bytes
};

struct PageFetchResponse {
    long status = 0;
    std::string status_text;
    std::string url;  // the address that answered, after redirects
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // bytes
};

struct PageFetchLimits {
    std::chrono::milliseconds connect_timeout{15'000};
    // Slower than `low_speed_bytes` per second for this long counts as a stalled server.
    std::chrono::seconds low_speed_time{30};
    long low_speed_bytes = 1;
    std::uint64_t max_body_bytes = 64ull << 20;  // the answer's bytes after decoding
};

using ScopeCheck = std::function<bool(std::string_view address)>;

inline constexpr int MAX_FETCH_REDIRECTS = 10;

std::string fetch_refused_text(std::string_view address);
std::string fetch_too_large_text(std::uint64_t max_body_bytes);
inline constexpr std::string_view FETCH_CANCELLED_TEXT = "fetch: cancelled, the window is gone";

Result<PageFetchResponse> scoped_fetch(const PageFetchRequest& request, const ScopeCheck& in_scope,
                                       const PageFetchLimits& limits = {},
                                       std::stop_token stop = {});

}  // namespace tw
