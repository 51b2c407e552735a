#pragma once
// The account refresh token's entry in the credential store.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/credential_store.hpp"

namespace tw {

// Every failure (no entry, unreadable store) gives nothing.
std::optional<std::string> load_refresh_token(CredentialStore& store);

// Fails with "credential store: {}".
Status store_refresh_token(CredentialStore& store, std::string_view token);

// Every failure is ignored.
void delete_refresh_token(CredentialStore& store);

}  // namespace tw
