/*
 * Reads good token replies strictly and refused ones leniently, and picks the text for a refusal.
 * A good reply must pass every step, and the first error is handed back unchanged. A malformed
 * refusal becomes an empty ErrorReply, for which refusal_text falls back to the status.
 */
#include "auth/token_replies.hpp"

#include <fmt/format.h>

#include "bm/http_status_text.hpp"
#include "bm/strict_json.hpp"

namespace tw {

Json access_grant_json(const AccessGrant& grant) {
    Json answer = Json::object();
    answer["access_token"] = grant.access_token;
    answer["expires_in"] = grant.expires_in;
    return answer;
}

Result<TokenReply> read_token_reply(std::string_view body) {
    auto value = strict_json::parse(body);
    if (!value) {
        return fail(value.error());
    }
    auto record = strict_json::Record::open(*value, "struct TokenReply");
    if (!record) {
        return fail(record.error());
    }
    // The fields are read in a fixed order, so the body {} is reported as missing access_token
    // although all three are absent.
    auto access = record->required_string("access_token");
    if (!access) {
        return fail(access.error());
    }
    auto refresh = record->required_string("refresh_token");
    if (!refresh) {
        return fail(refresh.error());
    }
    auto expires = record->required_u64("expires_in");
    if (!expires) {
        return fail(expires.error());
    }
    return TokenReply{std::move(*access), std::move(*refresh), *expires};
}

ErrorReply read_error_reply(std::string_view body) {
    auto value = strict_json::parse(body);
    if (!value) {
        return {};
    }
    auto record = strict_json::Record::open(*value, "struct ErrorReply");
    if (!record) {
        return {};
    }
    auto error = record->optional_string("error");
    auto description = record->optional_string("error_description");
    auto message = record->optional_string("message");
    // One field of the wrong type discards the others as well: {"error":5,"message":"m"} loses its
    // message.
    if (!error || !description || !message) {
        return {};
    }
    return ErrorReply{std::move(*error), std::move(*description), std::move(*message)};
}

std::string refusal_text(long status, const ErrorReply& reply) {
    if (reply.error == "unauthorized_client" || reply.error == "invalid_client") {
        return "This launcher is not allowed to sign in. Update Tarnwick.";
    }
    if (reply.error == "invalid_grant") {
        return "Your sign-in expired or was already used. Log in again.";
    }
    // Reached only for codes without a text of their own. Presence decides, not content, so an
    // empty description is returned as it is.
    if (reply.error_description) {
        return *reply.error_description;
    }
    if (reply.message) {
        return *reply.message;
    }
    if (reply.error) {
        return *reply.error;
    }
    return fmt::format("sign-in failed ({})", status_with_reason(status));
}

}  // namespace tw
