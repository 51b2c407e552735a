#pragma once
// The current build's file list, which the launch asks the games server for and checks the
// installed game against.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "download/token_policy.hpp"
#include "games/file_lists.hpp"
#include "platform/http_client.hpp"

namespace tw {

inline constexpr std::string_view kUnknownChannel = "Unknown release channel.";
inline constexpr std::string_view kUnreadableBuildList =
    "Could not read this game's file list. Try again.";

// "" for none, "live" and "pre"; "?channel=<c>" for "test", "beta" and version ids; else the
// refusal.
Result<std::string> channel_query(const std::optional<std::string>& channel);

// One JSON value, then only white space: an object whose one "files" member is the list (other
// members skipped), or an array whose one element is the list. The reader's text on failure.
Result<std::vector<ManifestFile>> read_build_reply(std::string_view body);

struct BuildLookup {
    std::string api_base;  // the games server's address with "/api"
    TokenPolicy token_policy;
    // The starting mark stays until the lookup ends, so it must end.
    std::chrono::milliseconds timeout{20'000};
};

// GET <api>/games/<id>/builds/current<query> with the session token; no redirect is followed.
// The status is not looked at: an error body fails to read as a build list.
Result<std::vector<ManifestFile>> fetch_build_list(HttpClient& transport, const BuildLookup& lookup,
                                                   std::string_view game,
                                                   const std::optional<std::string>& channel,
                                                   const std::string& token);

}  // namespace tw
