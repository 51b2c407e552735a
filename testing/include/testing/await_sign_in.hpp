#pragma once
// The sign-in answers through a callback; tests that play the browser wait for it here.
#include <future>

#include "auth/accounts.hpp"

namespace tw::testing {

inline Result<AccessGrant> await_sign_in(Accounts& accounts) {
    std::promise<Result<AccessGrant>> answer;
    auto outcome = answer.get_future();
    accounts.sign_in([&answer](Result<AccessGrant> grant) { answer.set_value(std::move(grant)); });
    return outcome.get();
}

}  // namespace tw::testing
