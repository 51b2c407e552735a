/*
 * Reads one JSON value as a wanted type, or returns a text that says what was found instead. A
 * wrong kind of value goes through the shared type message, while a number of the right kind but
 * out of range gets its own "invalid value" text. Nothing is converted between kinds: the string
 * "7" or the number 1.0 is no integer here.
 */
#include "common/json_read.hpp"

#include <limits>

#include <fmt/format.h>

namespace tw::json_read {

std::string describe(const Json& value, Texts texts) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            // dump keeps the JSON spelling, so 1.0 reads as `1.0` and not as `1`.
            return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string:
            // dump adds the quotes and escapes control characters, so a line break in the value
            // cannot break the message.
            return texts == Texts::Hidden ? "a string" : fmt::format("string {}", value.dump());
        case Json::value_t::array:
            return "a sequence";
        case Json::value_t::object:
            return "a map";
        default:
            return "a value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected, Texts texts) {
    return fmt::format("invalid type: {}, expected {}", describe(value, texts), expected);
}

Result<std::string> string(const Json& value) {
    if (!value.is_string()) {
        return fail(invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

Result<bool> boolean(const Json& value, Texts texts) {
    if (!value.is_boolean()) {
        return fail(invalid_type(value, "a boolean", texts));
    }
    return value.get<bool>();
}

namespace {

// The library stores an integer as signed or unsigned: parsed text without a minus sign becomes
// unsigned, while a value built in code from a signed type stays signed even when positive. Both
// forms must be accepted.
template <class T>
Result<T> unsigned_of_width(const Json& value, std::string_view name, Texts texts) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // Compared at 64 bits before narrowing: 4294967296 read as u32 is refused here, where the
        // cast alone would give 0.
        if (v > std::numeric_limits<T>::max()) {
            return fail(fmt::format("invalid value: integer `{}`, expected {}", v, name));
        }
        return static_cast<T>(v);
    }
    // is_number_integer is also true for unsigned values, so this branch relies on the one above
    // having taken those.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < 0) {
            return fail(fmt::format("invalid value: integer `{}`, expected {}", v, name));
        }
        // Wrapped again as unsigned, the value takes the first branch and its width check, so this
        // recurses only once.
        return unsigned_of_width<T>(Json(static_cast<std::uint64_t>(v)), name, texts);
    }
    return fail(invalid_type(value, name, texts));
}

}  // namespace

Result<std::uint32_t> u32(const Json& value, Texts texts) {
    return unsigned_of_width<std::uint32_t>(value, "u32", texts);
}

Result<std::uint64_t> u64(const Json& value, Texts texts) {
    return unsigned_of_width<std::uint64_t>(value, "u64", texts);
}

Result<std::int64_t> i64(const Json& value, Texts texts) {
    // The second test is needed because is_number_integer holds for unsigned values too, and
    // reading those as signed could turn a large one negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; one more is refused before the cast could make it
        // negative.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail(fmt::format("invalid value: integer `{}`, expected i64", v));
        }
        return static_cast<std::int64_t>(v);
    }
    return fail(invalid_type(value, "i64", texts));
}

}  // namespace tw::json_read
