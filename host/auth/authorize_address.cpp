/*
 * Builds the address that the browser opens for sign-in: the base gets the authorize path, is
 * checked by the URL parser, loses any fragment and receives the form-encoded pairs as its query.
 */
#include "auth/authorize_address.hpp"

#include <fmt/format.h>

#include "auth/form_encoding.hpp"
#include "common/url.hpp"

namespace tw {

Result<std::string> authorize_address(std::string_view account_base, std::string_view redirect_uri,
                                      std::string_view state, std::string_view challenge) {
    std::string address = fmt::format("{}/oauth/authorize", account_base);
    auto parsed = parse_url(address);
    // A parsed address with an empty host is refused as well, since it names no server to sign in
    // at.
    if (!parsed || parsed->host.empty()) {
        return fail(fmt::format("invalid address: {}", address));
    }
    // A fragment would swallow the query; the base never carries one.
    if (auto hash = address.find('#'); hash != std::string::npos) {
        address.erase(hash);
    }
    const std::string query = form_body({
        {"response_type", "code"},
        {"client_id", std::string(CLIENT_ID)},
        {"redirect_uri", std::string(redirect_uri)},
        {"state", std::string(state)},
        {"code_challenge", std::string(challenge)},
        {"code_challenge_method", "S256"},
    });
    // A base that already has a "?" keeps its query, and the pairs join it with "&" instead of
    // starting a second one.
    address += address.find('?') == std::string::npos ? '?' : '&';
    address += query;
    return address;
}

}  // namespace tw
