#pragma once
// A blocking HTTP client for the host's short exchanges (account server, partner ticket
// exchange, report upload). The download engine drives its own transfers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tw {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    std::chrono::milliseconds timeout{20'000};     // whole request; 0 = none
    std::chrono::milliseconds connect_timeout{0};  // 0 = the client's default
    std::string user_agent;
    bool follow_redirects = false;
    std::optional<std::string> ca_file;  // tests only: trust this certificate authority instead
    // A body declared or received beyond this many bytes ends the request with an error, before
    // the body when its length is declared.
    std::optional<std::uint64_t> max_body_bytes;
    bool https_only = false;  // the request and every redirect
    std::optional<std::string> proxy;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // names in lower case
    std::string body;
};

// "the answer is larger than N bytes"
std::string body_too_large_text(std::uint64_t max_bytes);
// Why a request got no complete answer.
struct HttpFailure {
    std::string text;         // the client library's description
    bool after_head = false;  // the reply's head had arrived; reading its body failed
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // A transport failure (no connection, time-out, TLS) is the client library's description; a
    // body over the request's cap is body_too_large_text.
    virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
    // The same, telling a failure before the reply's head from one while its body was read.
    // A client that cannot tell them apart reports every failure as before the head.
    virtual std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) {
        auto response = send(request);
        if (!response) {
            return std::unexpected(HttpFailure{std::move(response.error()), false});
        }
        return std::move(*response);
    }
};

}  // namespace tw
