/*
 * Keeps the account refresh token under one fixed service and user pair, so loading, storing and
 * deleting all act on the same credential store entry.
 */
#include "auth/refresh_token_store.hpp"

#include "auth/credential_names.hpp"

namespace tw {

std::optional<std::string> load_refresh_token(CredentialStore& store) {
    auto token = store.get(KEYRING_SERVICE, REFRESH_TOKEN_USER);
    if (!token) {
        return std::nullopt;
    }
    // A successful get still yields an optional, which may be empty.
    return *token;
}

Status store_refresh_token(CredentialStore& store, std::string_view token) {
    if (auto stored = store.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, token); !stored) {
        return fail("credential store: " + stored.error());
    }
    return {};
}

void delete_refresh_token(CredentialStore& store) {
    (void)store.remove(KEYRING_SERVICE, REFRESH_TOKEN_USER);
}

}  // namespace tw
