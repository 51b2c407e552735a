#pragma once
// The user's credential store: small secrets named by a service and a user. Implementations keep
// them in the system's protected store only; there is no fallback to a plain file.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // Stores or replaces the secret of (service, user).
    virtual Status set(std::string_view service, std::string_view user,
                       std::string_view secret) = 0;
    // The secret, nothing when no such entry exists, or the store's error.
    virtual Result<std::optional<std::string>> get(std::string_view service,
                                                   std::string_view user) = 0;
    // Removes the entry; an entry that does not exist is not an error.
    virtual Status remove(std::string_view service, std::string_view user) = 0;
};

}  // namespace tw
