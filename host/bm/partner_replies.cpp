/*
 * Turns the bytes of a partner reply into plain structs. The two public readers parse the body,
 * open it as a record and read its fields in turn, giving back the first failure. Keys they do not
 * ask for are ignored, though a repeated key anywhere still fails the parse.
 */
#include "bm/partner_replies.hpp"

#include "bm/strict_json.hpp"

namespace tw {
namespace {

// A good reply carries the partner's tokens: what fails to read is described by its shapes only,
// so no text of the reply reaches a message the page shows or a report.
constexpr json_read::Texts kTexts = json_read::Texts::Hidden;

Result<BmUser> read_bm_user(const Json& value) {
    auto record = strict_json::Record::open(value, "struct BmUser", kTexts);
    if (!record) {
        return fail(record.error());
    }
    auto player_tag = record->optional_string("playerTag");
    if (!player_tag) {
        return fail(player_tag.error());
    }
    return BmUser{std::move(*player_tag)};
}

}  // namespace

Result<ExchangeReply> read_exchange_reply(std::string_view body) {
    auto value = strict_json::parse(body, kTexts);
    if (!value) {
        return fail(value.error());
    }
    auto record = strict_json::Record::open(*value, "struct ExchangeReply", kTexts);
    if (!record) {
        return fail(record.error());
    }
    ExchangeReply reply;
    // The one field a good reply must have; a null here goes to the string reader rather than
    // counting as missing.
    auto access = record->required_string("accessToken");
    if (!access) {
        return fail(access.error());
    }
    reply.access_token = std::move(*access);
    auto refresh = record->optional_string("refreshToken");
    if (!refresh) {
        return fail(refresh.error());
    }
    reply.refresh_token = std::move(*refresh);
    // "user":{} gives a user without a tag, while a missing or null user leaves the member empty.
    if (const Json* user = record->field("user")) {
        auto read = read_bm_user(*user);
        if (!read) {
            return fail(read.error());
        }
        reply.user = std::move(*read);
    }
    return reply;
}

// Both fields are optional, so {} reads as an error with neither, while [] fails. The default
// quoted texts apply, so a repeated key is named.
Result<BmError> read_bm_error(std::string_view body) {
    auto value = strict_json::parse(body);
    if (!value) {
        return fail(value.error());
    }
    auto record = strict_json::Record::open(*value, "struct BmError");
    if (!record) {
        return fail(record.error());
    }
    auto error = record->optional_string("error");
    if (!error) {
        return fail(error.error());
    }
    auto message = record->optional_string("message");
    if (!message) {
        return fail(message.error());
    }
    return BmError{std::move(*error), std::move(*message)};
}

}  // namespace tw
