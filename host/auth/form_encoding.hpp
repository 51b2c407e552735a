#pragma once
// application/x-www-form-urlencoded, as the account server and the sign-in redirect use it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// A blank becomes "+"; every byte but ASCII letters, digits, "*", "-", "." and "_" becomes
// "%XX" in upper-case hexadecimal.
std::string form_encode(std::string_view text);

// "k1=v1&k2=v2" with both sides form-encoded, in the given order.
std::string form_body(const FormPairs& pairs);

// "+" becomes a blank and "%XX" that byte; the bytes are then read as UTF-8 with invalid
// sequences replaced. A "%" without two hexadecimal digits stays as it is.
std::string form_decode(std::string_view text);

// The decoded value of the first pair whose decoded name equals key; empty pieces are skipped
// and a piece without "=" has an empty value.
std::optional<std::string> query_param(std::string_view query, std::string_view key);

}  // namespace tw
