#pragma once
// The blocking HTTP client on libcurl's easy interface: one handle per request, TLS checked
// against the system's certificate store, no redirects unless the request asks for them.
#include "platform/http_client.hpp"

namespace tw {

// The library is opened by the first request (platform/linux/curl_library.hpp), so making a
// client costs nothing at start-up.
class CurlHttpClient final : public HttpClient {
  public:
    Result<HttpResponse> send(const HttpRequest& request) override;
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override;
};

}  // namespace tw
