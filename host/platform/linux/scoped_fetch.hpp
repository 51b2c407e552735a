#pragma once
// The page's HTTP fetch: one request with the page's method, headers and bytes, redirects
// followed by hand so that every hop is checked against the caller's scope again, and the
// Authorization header never carried to another origin. Blocking: run it off the main thread.
#include <functional>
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

using ScopeCheck = std::function<bool(std::string_view address)>;

inline constexpr int MAX_FETCH_REDIRECTS = 10;

std::string fetch_refused_text(std::string_view address);

Result<PageFetchResponse> scoped_fetch(const PageFetchRequest& request, const ScopeCheck& in_scope);

}  // namespace tw
