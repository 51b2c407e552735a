#pragma once
// The blocking HTTP client on libcurl's easy interface: one handle per request, TLS checked
// against the system's certificate store, no redirects unless the request asks for them.
#include "platform/http_client.hpp"

namespace tw {

// Sets the HTTP library up for the whole process; the process calls it before other threads
// start (a client also calls it, for programs that make one first).
void init_http_library();

class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient();
    Result<HttpResponse> send(const HttpRequest& request) override;
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override;
};

}  // namespace tw
