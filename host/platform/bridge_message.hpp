#pragma once
// A message the page posts over the bridge, as JSON text.
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

// One JSON object nested within the shared depth limit, or "malformed bridge message: " and
// why. The value is read without recursion, so no depth the page sends can exhaust the stack
// here; the limit keeps every later copy and dump of it shallow too. A member given twice stays
// (lookups find its last value), so the readers of records that refuse a repeated field see it.
Result<Json> read_bridge_message(std::string_view text);

}  // namespace tw
