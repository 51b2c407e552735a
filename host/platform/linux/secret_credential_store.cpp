/*
 * Keeps secrets in the Secret Service through libsecret's blocking password calls. The methods
 * share one schema and the same two attributes, so an item written by set is the one get and
 * remove look for. Each call copies its views into strings, passes a GError slot and checks that
 * slot before anything else. The calls wait for the service, so the calling thread is held until
 * it answers.
 */
#include "platform/linux/secret_credential_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace tw {
namespace {

// The schema is static because its pointer is handed out on each call and has to stay valid.
const SecretSchema* credential_schema() {
    // With SECRET_SCHEMA_NONE the schema name takes part in matching too, so changing it would
    // leave items stored earlier unfound. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {"uk.tarnwick.launcher.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Consumes the error: it must not be null and must not be used afterwards. The text is copied
// before the free because the message belongs to the error.
std::string take_error(GError* error) {
    std::string text = error->message != nullptr ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

}  // namespace

// Storing again for the same service and user replaces the earlier secret, since libsecret updates
// an item whose attributes match.
Status SecretCredentialStore::set(std::string_view service, std::string_view user,
                                  std::string_view secret) {
    // A string_view need not end in a zero byte and libsecret takes C strings, hence the copies.
    const std::string service_text(service), user_text(user), secret_text(secret);
    const std::string label = service_text + " (" + user_text + ")";
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(), nullptr,
        &error, "service", service_text.c_str(), "user", user_text.c_str(), nullptr);
    if (error != nullptr) {
        return fail(take_error(error));
    }
    if (!stored) {
        return fail("the secret was not stored");
    }
    return {};
}

// Keeps "no such secret" apart from failure: an empty optional is a successful answer.
Result<std::optional<std::string>> SecretCredentialStore::get(std::string_view service,
                                                              std::string_view user) {
    const std::string service_text(service), user_text(user);
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                    service_text.c_str(), "user", user_text.c_str(), nullptr);
    if (error != nullptr) {
        return fail(take_error(error));
    }
    if (secret == nullptr) {
        return std::optional<std::string>();
    }
    // Copy first, then give the buffer back through libsecret's own free function, which it
    // requires for looked-up passwords.
    std::string value(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
}

Status SecretCredentialStore::remove(std::string_view service, std::string_view user) {
    const std::string service_text(service), user_text(user);
    GError* error = nullptr;
    // The returned flag is ignored on purpose of the result: it is also false when no item
    // matched, so removing an absent secret succeeds.
    secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                               service_text.c_str(), "user", user_text.c_str(), nullptr);
    if (error != nullptr) {
        return fail(take_error(error));
    }
    return {};
}

}  // namespace tw
