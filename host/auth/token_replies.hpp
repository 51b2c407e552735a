#pragma once
// The account server's token replies: the grant the page receives, the strict reading of a good
// reply and the user text of a refused one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

// What the page receives from sign-in and refresh; the refresh token never leaves the host.
struct AccessGrant {
    std::string access_token;
    std::uint64_t expires_in = 0;
};

// {"access_token": ..., "expires_in": ...} in that order.
Json access_grant_json(const AccessGrant& grant);

struct TokenReply {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
};

// The JSON reader's description on failure.
Result<TokenReply> read_token_reply(std::string_view body);

struct ErrorReply {
    std::optional<std::string> error;
    std::optional<std::string> error_description;
    std::optional<std::string> message;
};

// A body that is not such an object counts as a reply with every field absent.
ErrorReply read_error_reply(std::string_view body);

// The text of a refused token request with this status and reply.
std::string refusal_text(long status, const ErrorReply& reply);

}  // namespace tw
