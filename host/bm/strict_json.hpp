#pragma once
// A strict reader for the small JSON records that outside parties send: exactly one JSON value
// (white space may follow), no key given twice anywhere, nesting within the shared depth limit,
// and typed field reads whose messages name what was found and what was expected.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "common/result.hpp"

namespace tw::strict_json {

// The value, or the reader's description ("duplicate field `x`", a syntax error with its place).
// With hidden texts a repeated key is not named.
Result<Json> parse(std::string_view text, json_read::Texts texts = json_read::Texts::Quoted);

// The text without any leading byte-order marks (U+FEFF).
std::string_view skip_byte_order_marks(std::string_view text);

// Field reads of one JSON object read as the named record ("struct TokenReply"). A missing or
// null optional field is absent; a missing required field is "missing field `name`".
class Record {
  public:
    static Result<Record> open(const Json& value, std::string_view record_name,
                               json_read::Texts texts = json_read::Texts::Quoted);

    const Json* field(std::string_view key) const;  // nullptr when missing or null
    Result<std::string> required_string(std::string_view key) const;
    Result<std::uint64_t> required_u64(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::optional<bool>> optional_bool(std::string_view key) const;

  private:
    Record(const Json& object, json_read::Texts texts) : object_(&object), texts_(texts) {}
    const Json* object_;
    json_read::Texts texts_;
};

}  // namespace tw::strict_json
