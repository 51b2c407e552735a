#pragma once
// A loopback stand-in for the account server: "/oauth/authorize" (which checks the six sign-in
// pairs and their order and redirects to the launcher's loopback address), "/oauth/token"
// (single-use codes checked against the PKCE challenge, rotating refresh tokens), "/oauth/revoke",
// and scripted refusals and slow replies. Plain HTTP, or TLS with the given certificate.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_certificates.hpp"

namespace httplib {
class Server;
}

namespace tw::testing {

struct RecordedRequest {
    std::string path;
    std::string body;
    std::string user_agent;
    std::string content_type;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

class FakeAccountServer {
  public:
    explicit FakeAccountServer(const TestCertificates* tls = nullptr);
    ~FakeAccountServer();

    std::string base() const;  // scheme://127.0.0.1:port

    // The next authorize request is answered with error=access_denied (or another code).
    void deny_next_authorize(std::string error = "access_denied");
    // The next authorize redirect carries these raw pairs in place of the code (the state is
    // still added): "code=" for an empty code, "" for neither code nor error.
    void redirect_next_with(std::string pairs);
    // Token requests are answered with these, in order, before the real logic runs again.
    void script_token_reply(ScriptedReply reply);
    void set_revoke_delay(std::chrono::milliseconds delay);

    std::vector<RecordedRequest> requests(const std::string& path) const;
    std::vector<std::string> authorize_problems() const;
    bool refresh_token_live(const std::string& token) const;
    std::vector<std::string> issued_refresh_tokens() const;
    std::vector<std::string> issued_access_tokens() const;

  private:
    struct Code {
        std::string challenge;
        std::string redirect_uri;
        bool used = false;
    };
    void install_routes();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;

    mutable std::mutex mutex_;
    std::deque<std::string> next_redirect_;
    std::deque<ScriptedReply> scripted_;
    std::chrono::milliseconds revoke_delay_{0};
    std::map<std::string, Code> codes_;
    std::set<std::string> live_refresh_;
    std::vector<std::string> issued_refresh_;
    std::vector<std::string> issued_access_;
    std::vector<std::string> authorize_problems_;
    std::vector<RecordedRequest> requests_;
    int counter_ = 0;
};

}  // namespace tw::testing
