#pragma once
// The partner account service's answers to a launch-ticket exchange, read strictly.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

struct BmUser {
    std::optional<std::string> player_tag;
};

struct ExchangeReply {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<BmUser> user;
};

struct BmError {
    std::optional<std::string> error;
    std::optional<std::string> message;
};

// The error is the JSON reader's description alone; the launch chooses the words users see.
Result<ExchangeReply> read_exchange_reply(std::string_view body);
Result<BmError> read_bm_error(std::string_view body);

}  // namespace tw
