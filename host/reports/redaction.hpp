#pragma once
// Masks personal data and secrets in report texts before they are stored: profile folders, web
// tokens, bearer tokens, cookie and authorization headers, secret key-value pairs and flags, and
// the user's name after a path separator. Matching runs in time linear in the text.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw::reports {

std::string redact_text(std::string_view text, const std::optional<std::string>& user_name);

// Redacts every text inside the value, and masks outright the text or number held under a key
// whose name says it is a secret (a token kept in a record is a token, whatever it looks like).
void redact_json(nlohmann::json& value, const std::optional<std::string>& user_name);

// A quoted value keeps its quotes around the marker; anything else becomes the bare marker.
std::string mask_secret_value(std::string_view value);

// True when a key names a secret in the way the key-value rules recognise.
bool is_secret_key(std::string_view key);

}  // namespace tw::reports
