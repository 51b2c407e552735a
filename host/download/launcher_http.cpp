/*
 * Wraps another HTTP client so that both ways of sending pass through one preparation step, then
 * hands the wrapped client's answer back unchanged.
 */
#include "download/launcher_http.hpp"

namespace tw {

namespace {

class LauncherHttpClient final : public HttpClient {
  public:
    explicit LauncherHttpClient(std::unique_ptr<HttpClient> transport)
        : transport_(std::move(transport)) {}

    Result<HttpResponse> send(const HttpRequest& request) override {
        return transport_->send(prepared(request));
    }
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override {
        return transport_->exchange(prepared(request));
    }

  private:
    static HttpRequest prepared(const HttpRequest& request) {
        // Works on a copy, as the caller's request is const; a user agent or time-out the caller
        // had set is replaced in what is sent.
        HttpRequest sent = request;
        set_user_agent(sent);
        sent.timeout = HTTP_TIMEOUT;
        return sent;
    }

    std::unique_ptr<HttpClient> transport_;
};

}  // namespace

HttpRequest& set_user_agent(HttpRequest& request) {
    request.user_agent = std::string(USER_AGENT);
    return request;
}

// Takes ownership of the transport, which must not be null because every call goes through it.
std::unique_ptr<HttpClient> http_client(std::unique_ptr<HttpClient> transport) {
    return std::make_unique<LauncherHttpClient>(std::move(transport));
}

}  // namespace tw
