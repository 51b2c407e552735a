#pragma once
// A loopback stand-in for the partner's account service: POST /auth/tarnwick/exchange takes
// {"ticket": "..."} and answers the partner's tokens. A well-formed ticket (22 characters of
// A-Z, a-z, 0-9, "-", "_") seen for the first time is accepted; a ticket used before, or a
// malformed one, is refused with "invalid_ticket". Replies can be scripted in its place.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tw::testing {

struct PartnerRequest {
    std::string body;
    std::string content_type;
    std::string authorization;  // empty when none was sent
    std::string user_agent;
};

struct PartnerReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
};

class FakePartnerServer {
  public:
    FakePartnerServer();
    ~FakePartnerServer();
    FakePartnerServer(const FakePartnerServer&) = delete;
    FakePartnerServer& operator=(const FakePartnerServer&) = delete;

    std::string base() const;  // http://127.0.0.1:port
    std::string exchange_url() const { return base() + "/auth/tarnwick/exchange"; }

    // Used for the next exchanges, one each, before the service's own answer.
    void script(PartnerReply reply);
    // The refresh token of the accepted replies; "" sends an empty one, none leaves it out.
    void set_refresh_token(std::optional<std::string> token);
    void set_player_tag(std::optional<std::string> tag);

    std::vector<PartnerRequest> requests() const;
    // The access token the service gave for a ticket it accepted.
    static std::string access_token_for(const std::string& ticket);

  private:
    PartnerReply answer(const std::string& body);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<PartnerReply> scripted_;
    std::vector<PartnerRequest> requests_;
    std::set<std::string> used_;
    std::optional<std::string> refresh_token_ = "bm-refresh-1";
    std::optional<std::string> player_tag_ = "Wren#2207";
};

}  // namespace tw::testing
