#pragma once
// Builds a Command from a typed body: the arguments are decoded in the order given, the first
// failure answers and the body does not run. A body may take the CallContext first.
#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "command/arg_codec.hpp"

namespace tw {

namespace detail {

template <class... Args, std::size_t... I>
Result<std::tuple<Args...>> decode_all(
    [[maybe_unused]] std::string_view command,
    [[maybe_unused]] const std::array<std::string_view, sizeof...(Args)>& keys,
    [[maybe_unused]] const Payload& payload, std::index_sequence<I...>) {
    std::tuple<Result<Args>...> decoded;
    std::string error;
    // Decode in order and stop at the first failure: later keys are not read.
    (([&] {
         if (!error.empty())
             return;
         std::get<I>(decoded) = decode_arg<Args>(command, keys[I], payload);
         if (!std::get<I>(decoded))
             error = std::get<I>(decoded).error();
     }()),
     ...);
    if (!error.empty()) {
        return fail(std::move(error));
    }
    return std::tuple<Args...>(std::move(*std::get<I>(decoded))...);
}

template <class T>
Answer to_answer(Result<T> result) {
    if (!result) {
        return fail(std::move(result.error()));
    }
    if constexpr (std::is_same_v<T, Json>) {
        return std::move(*result);
    } else {
        return Json(std::move(*result));
    }
}

inline Answer to_answer(Status status) {
    if (!status) {
        return fail(std::move(status.error()));
    }
    return Json(nullptr);
}

}  // namespace detail

template <class... Args, class Body>
Command make_command(std::string name, RunsOn runs,
                     std::array<std::string_view, sizeof...(Args)> keys, Body body) {
    auto decode_and_run = [name, keys, body = std::move(body)](const Payload& payload,
                                                               const CallContext& ctx) -> Answer {
        auto args =
            detail::decode_all<Args...>(name, keys, payload, std::index_sequence_for<Args...>{});
        if (!args) {
            return fail(std::move(args.error()));
        }
        if constexpr (std::is_invocable_v<Body&, const CallContext&, Args...>) {
            return std::apply(
                [&](Args&... a) { return detail::to_answer(body(ctx, std::move(a)...)); }, *args);
        } else {
            return std::apply([&](Args&... a) { return detail::to_answer(body(std::move(a)...)); },
                              *args);
        }
    };
    return Command{std::move(name), runs, std::move(decode_and_run)};
}

}  // namespace tw
