#pragma once
// The account server's token and revoke calls.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "auth/form_encoding.hpp"
#include "auth/token_replies.hpp"
#include "platform/credential_store.hpp"
#include "platform/http_client.hpp"

namespace tw {

struct TokenEndpoint {
    std::string account_base;  // "/oauth/token" and "/oauth/revoke" are appended
    std::string user_agent;
    std::chrono::milliseconds timeout{20'000};
    std::optional<std::string> ca_file;  // tests only
};

struct TokenFailure {
    std::string text;
    // The server refused the grant itself (invalid_grant): the refresh token is no good any more.
    // Every other failure (no connection, a server fault, a bad reply) leaves it usable.
    bool grant_refused = false;
};

using TokenResult = std::expected<AccessGrant, TokenFailure>;

// Posts the pairs in order; a good reply's refresh token replaces the stored one before the
// grant is answered.
TokenResult request_tokens(HttpClient& http, CredentialStore& store, const TokenEndpoint& endpoint,
                           const FormPairs& pairs);

// Asks the server to forget the refresh token; the outcome is not looked at.
void revoke_refresh_token(HttpClient& http, const TokenEndpoint& endpoint, std::string_view token);

}  // namespace tw
