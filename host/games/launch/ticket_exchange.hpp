#pragma once
// The partner game signs in to its own account service: the launch pass is exchanged there for
// the partner's tokens, which go into the game's environment.
#include <string>

#include "common/result.hpp"
#include "platform/credential_store.hpp"
#include "platform/http_client.hpp"
#include "platform/process_starter.hpp"

namespace tw {

// POST {"ticket": ...} to the exchange address through the launcher's HTTP client. A good reply
// removes the partner refresh token the launcher may hold and answers BM_AUTH_TOKEN,
// BM_REFRESH_TOKEN (when not empty) and BM_PLAYER_TAG (when given, even empty); a refusal
// answers the user's sentence for its code.
Result<EnvironmentVars> exchange_ticket(HttpClient& transport, CredentialStore& credentials,
                                        const std::string& exchange_url, const std::string& ticket);

}  // namespace tw
