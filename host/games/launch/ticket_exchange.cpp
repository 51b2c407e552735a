/*
 * Trades a launch ticket for the partner's tokens over HTTP and returns them as environment
 * variables. exchange_ticket lends the caller's transport to http_client, which wants to own what
 * it is given, through a BorrowedTransport that only forwards. It then posts the ticket and sorts
 * the outcome into no reply, refusal, unreadable reply or success. The credential store is touched
 * on success alone.
 */
#include "games/launch/ticket_exchange.hpp"

#include <fmt/format.h>

#include <memory>

#include "bm/http_status_text.hpp"
#include "bm/partner_errors.hpp"
#include "bm/partner_replies.hpp"
#include "common/json.hpp"
#include "download/launcher_http.hpp"

namespace tw {
namespace {

// The launcher's client over a transport the launch does not own.
class BorrowedTransport final : public HttpClient {
  public:
    // Holds a reference only, so the inner transport must outlive this object; in exchange_ticket
    // the owning client is a local and is gone before the caller's transport can be.
    explicit BorrowedTransport(HttpClient& inner) : inner_(inner) {}
    Result<HttpResponse> send(const HttpRequest& request) override { return inner_.send(request); }
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override {
        return inner_.exchange(request);
    }

  private:
    HttpClient& inner_;
};

}  // namespace

Result<EnvironmentVars> exchange_ticket(HttpClient& transport, CredentialStore& credentials,
                                        const std::string& exchange_url,
                                        const std::string& ticket) {
    auto client = http_client(std::make_unique<BorrowedTransport>(transport));
    HttpRequest request;
    request.method = "POST";
    request.url = exchange_url;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = Json{{"ticket", ticket}}.dump();
    auto reply = client->exchange(request);
    if (!reply) {
        // A failure flagged after_head keeps its own text; the others are reported as the service
        // not being reached.
        if (reply.error().after_head) {
            return fail(std::move(reply.error().text));
        }
        return fail("Could not reach Brackenmoor: " + reply.error().text);
    }
    // Whatever lies outside 200 to 299 is a refusal, so a 302 that gets this far is not read for
    // tokens.
    if (reply->status < 200 || reply->status > 299) {
        // A body that does not parse as an error leaves code and message empty, and the sentence
        // built from the HTTP status stands in for the message.
        auto refusal = read_bm_error(reply->body);
        std::optional<std::string> code;
        std::optional<std::string> message;
        if (refusal) {
            code = std::move(refusal->error);
            message = std::move(refusal->message);
        }
        return fail(brackenmoor_error_message(
            code, message.value_or(fmt::format("Brackenmoor sign-in failed ({}).",
                                               status_with_reason(reply->status)))));
    }
    auto good = read_exchange_reply(reply->body);
    if (!good) {
        return fail("bad Brackenmoor reply: " + good.error());
    }
    // Runs only once the reply has been read as good, so a failed exchange leaves the stored token
    // as it was.
    forget_brackenmoor_token(credentials);
    EnvironmentVars vars{{"BM_AUTH_TOKEN", good->access_token}};
    if (good->refresh_token && !good->refresh_token->empty()) {
        vars.emplace_back("BM_REFRESH_TOKEN", *good->refresh_token);
    }
    if (good->user && good->user->player_tag) {
        vars.emplace_back("BM_PLAYER_TAG", *good->user->player_tag);
    }
    return vars;
}

}  // namespace tw
