#pragma once
#include <string>
#include <string_view>

namespace tw {

// Address patterns of the fetch and link-opening scopes: "*" matches any run of characters,
// "?" exactly one, "[x]" the character x itself; everything else matches itself.
bool scope_pattern_matches(std::string_view pattern, std::string_view address);

// Writes a literal address as a pattern that matches only that address.
std::string escape_scope_literal(std::string_view literal);

}  // namespace tw
