#pragma once
// Builds a Command from a typed body: the arguments are decoded in the order given, the first
// failure answers and the body does not run. A body may take the CallContext first.
// make_async_command's body takes the Reply (after the CallContext, when it takes one) before
// its arguments and answers through it later.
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

}  // namespace detail

// A body's typed result as the call's answer: a value as JSON, a Status as null.
template <class T>
Answer as_answer(Result<T> result) {
    if (!result) {
        return fail(std::move(result.error()));
    }
    if constexpr (std::is_same_v<T, Json>) {
        return std::move(*result);
    } else {
        return Json(std::move(*result));
    }
}

inline Answer as_answer(Status status) {
    if (!status) {
        return fail(std::move(status.error()));
    }
    return Json(nullptr);
}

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
            return std::apply([&](Args&... a) { return as_answer(body(ctx, std::move(a)...)); },
                              *args);
        } else {
            return std::apply([&](Args&... a) { return as_answer(body(std::move(a)...)); }, *args);
        }
    };
    return Command{std::move(name), runs, std::move(decode_and_run), {}};
}

template <class... Args, class Body>
Command make_async_command(std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                           Body body) {
    auto decode_and_start = [name, keys, body = std::move(body)](
                                Payload payload, const CallContext& ctx, Reply reply) {
        auto args =
            detail::decode_all<Args...>(name, keys, payload, std::index_sequence_for<Args...>{});
        if (!args) {
            reply(fail(std::move(args.error())));
            return;
        }
        if constexpr (std::is_invocable_v<Body&, const CallContext&, Reply, Args...>) {
            std::apply([&](Args&... a) { body(ctx, std::move(reply), std::move(a)...); }, *args);
        } else {
            std::apply([&](Args&... a) { body(std::move(reply), std::move(a)...); }, *args);
        }
    };
    return Command{std::move(name), RunsOn::Async, {}, std::move(decode_and_start)};
}

}  // namespace tw
