#pragma once
// Decoding of command arguments from the page's JSON object, one typed read per argument type.
// Optional arguments are std::optional<T>: a missing key and JSON null both mean absent. A module
// whose commands take a record of its own specialises ArgCodec beside that record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "command/command.hpp"
#include "common/json_read.hpp"

namespace tw {

template <class T>
struct ArgCodec;

template <>
struct ArgCodec<std::string> {
    static Result<std::string> read(const Json& v) { return json_read::string(v); }
};
template <>
struct ArgCodec<bool> {
    static Result<bool> read(const Json& v) { return json_read::boolean(v); }
};
template <>
struct ArgCodec<std::uint32_t> {
    static Result<std::uint32_t> read(const Json& v) { return json_read::u32(v); }
};
template <>
struct ArgCodec<std::uint64_t> {
    static Result<std::uint64_t> read(const Json& v) { return json_read::u64(v); }
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline std::string invalid_args_text(std::string_view key, std::string_view command,
                                     std::string_view cause) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

// Decodes one argument; a failure is the whole "invalid args" text.
template <class T>
Result<T> decode_arg(std::string_view command, std::string_view key, const Payload& payload) {
    const auto invalid = [&](std::string_view cause) {
        return fail(invalid_args_text(key, command, cause));
    };
    if (!std::holds_alternative<Json>(payload)) {
        return invalid(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", command,
            key));
    }
    const Json& args = std::get<Json>(payload);
    const Json* value = nullptr;
    if (args.is_object()) {
        const auto it = args.find(key);
        if (it != args.end()) {
            value = &*it;
        }
    }
    if constexpr (IsOptional<T>::value) {
        if (value == nullptr || value->is_null()) {
            return T{};
        }
        auto decoded = ArgCodec<typename T::value_type>::read(*value);
        if (!decoded) {
            return invalid(decoded.error());
        }
        return T{std::move(*decoded)};
    } else {
        if (value == nullptr) {
            return invalid(fmt::format("command {} missing required key {}", command, key));
        }
        auto decoded = ArgCodec<T>::read(*value);
        if (!decoded) {
            return invalid(decoded.error());
        }
        return std::move(*decoded);
    }
}

}  // namespace tw
