#pragma once
// Typed reads of JSON values with the reader's own type and range messages. Every message names
// what was found and what was expected, e.g. "invalid type: string \"7\", expected u32".
#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw::json_read {

// A short description of a value for messages: null, boolean `true`, integer `-1`,
// floating point `1.5`, string "abc", a sequence, a map.
std::string describe(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);

Result<std::string> string(const Json& value);
Result<bool> boolean(const Json& value);
Result<std::uint32_t> u32(const Json& value);
Result<std::uint64_t> u64(const Json& value);
Result<std::int64_t> i64(const Json& value);

}  // namespace tw::json_read
