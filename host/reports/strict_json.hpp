#pragma once
// A JSON reader for the queue's own files: a key that occurs twice in one object makes the text
// unreadable, numbers keep their exact kind (unsigned, signed, floating) so widths can be
// checked, only white space may follow the value, and nesting stays within the shared depth
// limit. Below the given key paths (records kept as the game wrote them), a repeated key keeps
// its last value instead.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw::reports {

using KeyPath = std::vector<std::string>;

Result<Json> parse_strict_json(std::string_view text,
                               const std::vector<KeyPath>& lenient_below = {});

}  // namespace tw::reports
