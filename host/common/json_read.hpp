#pragma once
// Typed reads of JSON values with the reader's own type and range messages. Every message names
// what was found and what was expected, e.g. "invalid type: string \"7\", expected u32".
#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw::json_read {

// Whether a message may quote the texts of what was read. A reply that can carry a secret is
// described by its shapes only: a string stays "a string", a key is not named.
enum class Texts { Quoted, Hidden };

// A short description of a value for messages: null, boolean `true`, integer `-1`,
// floating point `1.5`, string "abc" (or a string), a sequence, a map.
std::string describe(const Json& value, Texts texts = Texts::Quoted);

std::string invalid_type(const Json& value, std::string_view expected, Texts texts = Texts::Quoted);

Result<std::string> string(const Json& value);
Result<bool> boolean(const Json& value, Texts texts = Texts::Quoted);
Result<std::uint32_t> u32(const Json& value, Texts texts = Texts::Quoted);
Result<std::uint64_t> u64(const Json& value, Texts texts = Texts::Quoted);
Result<std::int64_t> i64(const Json& value, Texts texts = Texts::Quoted);

}  // namespace tw::json_read
