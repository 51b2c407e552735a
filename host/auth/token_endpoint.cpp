/*
 * Sends form posts to the account server and turns the token call's outcome into an access grant
 * or a failure with user text. A reply passes the status check, then the strict reading, then the
 * store, and the first step that fails ends the call. Both calls build their request in one place,
 * so the timeout, user agent and CA file apply to each.
 */
#include "auth/token_endpoint.hpp"

#include <fmt/format.h>

#include "auth/authorize_address.hpp"
#include "auth/refresh_token_store.hpp"

namespace tw {
namespace {

HttpRequest form_post(const TokenEndpoint& endpoint, std::string_view path,
                      const FormPairs& pairs) {
    HttpRequest request;
    request.method = "POST";
    request.url = fmt::format("{}{}", endpoint.account_base, path);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form_body(pairs);
    request.timeout = endpoint.timeout;
    request.user_agent = endpoint.user_agent;
    request.ca_file = endpoint.ca_file;
    return request;
}

std::unexpected<TokenFailure> token_failure(std::string text, bool grant_refused = false) {
    return std::unexpected<TokenFailure>(TokenFailure{std::move(text), grant_refused});
}

}  // namespace

TokenResult request_tokens(HttpClient& http, CredentialStore& store, const TokenEndpoint& endpoint,
                           const FormPairs& pairs) {
    auto response = http.send(form_post(endpoint, "/oauth/token", pairs));
    if (!response) {
        return token_failure(fmt::format("Could not reach Tarnwick: {}", response.error()));
    }
    if (response->status < 200 || response->status > 299) {
        const ErrorReply reply = read_error_reply(response->body);
        // An unreadable body leaves reply.error absent, which compares unequal to any text, so an
        // HTML 503 page does not mark the grant as refused.
        return token_failure(refusal_text(response->status, reply), reply.error == "invalid_grant");
    }
    auto tokens = read_token_reply(response->body);
    if (!tokens) {
        return token_failure(fmt::format("bad token reply: {}", tokens.error()));
    }
    // Must come before the return: no access token is handed out unless its refresh token was
    // kept.
    if (auto stored = store_refresh_token(store, tokens->refresh_token); !stored) {
        return token_failure(stored.error());
    }
    return AccessGrant{std::move(tokens->access_token), tokens->expires_in};
}

void revoke_refresh_token(HttpClient& http, const TokenEndpoint& endpoint, std::string_view token) {
    (void)http.send(
        form_post(endpoint, "/oauth/revoke",
                  {{"token", std::string(token)}, {"client_id", std::string(CLIENT_ID)}}));
}

}  // namespace tw
