#pragma once
// Members given more than once in one object, kept for the readers that refuse them. The
// library's object keeps one member per name, so a reader of a record that must refuse a
// repeated field would never see the repeat.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/json_depth.hpp"
#include "common/result.hpp"

namespace tw {

// As parse_json_within_depth, except that an object keeps every member as it was sent, a name
// given again as a further member in its place, while the first member of each name holds that
// name's last value: every lookup by name still finds the last value, as before, and a dump
// still reads as the last value wherever a later reader keeps one member per name.
Result<Json> parse_json_keeping_repeats(std::string_view text, std::size_t limit = kMaxJsonDepth);

// How many members of the object have the name: more than one only in a value read by
// parse_json_keeping_repeats; 0 for a value that is not an object.
std::size_t members_named(const Json& object, std::string_view name);

// "duplicate field `path`", the reader's text for a repeated field of a record.
std::string duplicate_field_text(std::string_view name);

}  // namespace tw
