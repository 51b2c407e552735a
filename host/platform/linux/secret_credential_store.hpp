#pragma once
// The credential store on the Secret Service (libsecret): one item per (service, user) in the
// default collection, found by those two attributes.
#include "platform/credential_store.hpp"

namespace tw {

class SecretCredentialStore final : public CredentialStore {
  public:
    Status set(std::string_view service, std::string_view user, std::string_view secret) override;
    Result<std::optional<std::string>> get(std::string_view service,
                                           std::string_view user) override;
    Status remove(std::string_view service, std::string_view user) override;
};

}  // namespace tw
