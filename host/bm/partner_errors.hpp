#pragma once
// What users read when the partner service refuses a launch, and the clean-up of the partner's
// refresh token.
#include <optional>
#include <string>

#include "platform/credential_store.hpp"

namespace tw {

// The fixed sentence for a known error code (compared exactly), else the fallback unchanged.
std::string brackenmoor_error_message(const std::optional<std::string>& code, std::string fallback);

// Deletes the partner refresh-token entry; every failure is ignored.
void forget_brackenmoor_token(CredentialStore& store);

}  // namespace tw
