/*
 * Fetches a game's current build and turns the reply into manifest entries. The channel is turned
 * into a query first, so an unknown one fails before any request is sent. The finished URL then
 * decides whether the token goes along, and the reply body passes through a strict parse.
 */
#include "games/launch/build_list.hpp"

#include "bm/strict_json.hpp"
#include "download/file_url.hpp"
#include "games/game_id.hpp"

namespace tw {

Result<std::string> channel_query(const std::optional<std::string>& channel) {
    // No channel, "live" and "pre" all ask for the same URL, without a query.
    if (!channel || *channel == "live" || *channel == "pre") {
        return std::string();
    }
    if (*channel == "test" || *channel == "beta" || is_version_variant(*channel)) {
        return "?channel=" + *channel;
    }
    return fail(std::string(kUnknownChannel));
}

Result<std::vector<ManifestFile>> read_build_reply(std::string_view body) {
    auto value = strict_json::parse(body);
    if (!value) {
        return fail(value.error());
    }
    if (value->is_object()) {
        const auto files = value->find("files");
        if (files == value->end()) {
            return fail("missing field `files`");
        }
        return manifest_files_from_value(*files);
    }
    // The one-field struct may also come as an array holding its value by position: [X] reads like
    // {"files": X}.
    if (value->is_array()) {
        if (value->size() != 1) {
            return fail("invalid length, expected struct M with 1 element");
        }
        return manifest_files_from_value((*value)[0]);
    }
    return fail("invalid type, expected struct M");
}

Result<std::vector<ManifestFile>> fetch_build_list(HttpClient& transport, const BuildLookup& lookup,
                                                   std::string_view game,
                                                   const std::optional<std::string>& channel,
                                                   const std::string& token) {
    auto query = channel_query(channel);
    if (!query) {
        return fail(std::move(query.error()));
    }
    HttpRequest request;
    request.method = "GET";
    request.url = lookup.api_base + "/games/" + encode_segment(game) + "/builds/current" + *query;
    request.timeout = lookup.timeout;
    // The token policy judges only this URL, so the request must not move on to another address.
    request.follow_redirects = false;
    if (lookup.token_policy.allows(request.url)) {
        request.headers.emplace_back("Authorization", "Bearer " + token);
    }
    auto reply = transport.exchange(request);
    if (!reply) {
        // Once the reply's head has arrived the server was reached, so the error keeps its own
        // text without the prefix.
        if (reply.error().after_head) {
            return fail(std::move(reply.error().text));
        }
        return fail("Could not reach Tarnwick: " + reply.error().text);
    }
    auto files = read_build_reply(reply->body);
    // The parser's detailed reason is replaced by one fixed message.
    if (!files) {
        return fail(std::string(kUnreadableBuildList));
    }
    return files;
}

}  // namespace tw
