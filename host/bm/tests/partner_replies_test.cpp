/*
 * Pins down how the partner's replies are read and which words come out when something is wrong.
 * The reply tests feed literal JSON to read_exchange_reply and read_bm_error, then check either
 * the decoded fields or the error text. The later tests cover the message picked for an error
 * code, the text for an HTTP status, the removal of the stored partner token and the skipping of
 * byte order marks. No fixture is shared: each test builds its own input.
 */
#include <gtest/gtest.h>

#include "auth/credential_names.hpp"
#include "bm/http_status_text.hpp"
#include "bm/partner_errors.hpp"
#include "bm/partner_replies.hpp"
#include "bm/strict_json.hpp"
#include "testing/memory_credential_store.hpp"

namespace tw {
namespace {

TEST(ExchangeReply, GoodReplies) {
    // An unknown field such as `extra` is ignored, and a space after the closing brace is no
    // error.
    auto full = read_exchange_reply(
        R"({"accessToken":"a","refreshToken":"r","user":{"playerTag":"P#1"},"extra":[1,2]} )");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->access_token, "a");
    EXPECT_EQ(full->refresh_token, "r");
    ASSERT_TRUE(full->user);
    EXPECT_EQ(full->user->player_tag, "P#1");

    // A null `user` or `refreshToken` reads as absent; `accessToken` is the one field a reply must
    // have.
    auto no_user = read_exchange_reply(R"({"accessToken":"a","user":null,"refreshToken":null})");
    ASSERT_TRUE(no_user) << no_user.error();
    EXPECT_FALSE(no_user->user);
    EXPECT_FALSE(no_user->refresh_token);

    // An empty object still gives a user, one without a tag, whereas a null `user` gives none.
    auto empty_user = read_exchange_reply(R"({"accessToken":"a","user":{}})");
    ASSERT_TRUE(empty_user) << empty_user.error();
    ASSERT_TRUE(empty_user->user);
    EXPECT_FALSE(empty_user->user->player_tag);
}

// A good reply carries the partner's tokens, so a refused reading names only shapes: no text of
// the reply, key names included, may reach the launch's message.
TEST(ExchangeReply, RefusedReadingsNameTheFaultNeverTheReplysTexts) {
    struct Case {
        const char* body;
        const char* error;
    };
    // The tok- marks sit where a reply's text could leak: in values, in key names and in a string
    // that is cut off. Integers and booleans do show their value in the error; strings do not. A
    // duplicate key is refused even inside an unknown field. The cut-off body has 21 characters,
    // so the missing quote is reported at column 22.
    const Case cases[] = {
        {R"({"refreshToken":"r"})", "missing field `accessToken`"},
        {R"("tok-1")", "invalid type: a string, expected struct ExchangeReply"},
        {R"([1])", "invalid type: a sequence, expected struct ExchangeReply"},
        {R"({"accessToken":"tok-2","user":"tok-3"})",
         "invalid type: a string, expected struct BmUser"},
        {R"({"accessToken":"tok-4","refreshToken":["tok-5"]})",
         "invalid type: a sequence, expected a string"},
        {R"({"accessToken":5})", "invalid type: integer `5`, expected a string"},
        {R"({"accessToken":"a","user":{"playerTag":true}})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"accessToken":"a","accessToken":"b"})", "duplicate field"},
        {R"({"accessToken":"a","tok-6":{"tok-7":1,"tok-7":2}})", "duplicate field"},
        {R"({"accessToken":"tok-8)",
         "parse error at line 1, column 22: syntax error while parsing value - invalid string: "
         "missing closing quote"},
    };
    for (const auto& c : cases) {
        auto read = read_exchange_reply(c.body);
        ASSERT_FALSE(read) << c.body;
        EXPECT_EQ(read.error(), c.error) << c.body;
        // Checked beside the exact match, so a row whose expected text quotes a marked string
        // fails too.
        EXPECT_EQ(read.error().find("tok-"), std::string::npos) << c.body;
    }
    auto trailing = read_exchange_reply(R"({"accessToken":"a"} x)");
    ASSERT_FALSE(trailing);
    EXPECT_NE(trailing.error().find("syntax error"), std::string::npos) << trailing.error();
    EXPECT_FALSE(read_exchange_reply(""));
    // The parser would stop at the NUL and read the reply before it.
    for (const std::string& body : {std::string(R"({"accessToken":"a"})") + '\0' + "tok-9",
                                    std::string(R"({"accessToken":"a"} )") + '\0'}) {
        // The bodies are std::string with the NUL appended as a character, because a plain C
        // string would end there. The second body has nothing after its NUL and must be refused
        // all the same.
        const auto read = read_exchange_reply(body);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().find("tok-"), std::string::npos) << read.error();
        EXPECT_TRUE(read.error().ends_with("a NUL byte, which JSON text never holds"))
            << read.error();
    }
    // The outer object and 200 arrays make 201 levels, over the limit of 128. The brackets are
    // balanced, so the depth is the only reason to refuse it.
    const std::string deep =
        R"({"accessToken":"a","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(read_exchange_reply(deep).error(), "JSON nested deeper than 128 levels");
}

TEST(BmError, ReadsCodeAndMessage) {
    auto both = read_bm_error(R"({"error":"banned","message":"m","status":403})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->error, "banned");
    EXPECT_EQ(both->message, "m");
    // A null `error` and a missing `message` both come out absent, and the reading still succeeds.
    auto nulls = read_bm_error(R"({"error":null})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->error);
    EXPECT_FALSE(nulls->message);
    // A body that is not JSON is a failed reading, unlike an object without a code, so callers can
    // tell the two apart.
    auto html = read_bm_error("<html>busy</html>");
    EXPECT_FALSE(html);
    auto wrong = read_bm_error("[]");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "invalid type: a sequence, expected struct BmError");
}

TEST(BrackenmoorErrorMessage, KnownCodesAndFallbacks) {
    struct Case {
        // No value means the reply had no code; it gets the fallback just as an empty or unknown
        // code does.
        std::optional<std::string> code;
        const char* text;
    };
    const Case cases[] = {
        {"banned", "This account is banned from Brackenmoor."},
        {"deny_logon", "This account cannot sign in to Brackenmoor right now."},
        {"rate_limited", "Too many tries. Wait a minute and press Play again."},
        {"invalid_ticket", "The launch pass was not accepted. Press Play again."},
        {"invalid_token", "Your sign-in expired. Sign in to Tarnwick again."},
        {"session_revoked", "Your sign-in expired. Sign in to Tarnwick again."},
        {"account_not_linked",
         "Your Brackenmoor account is not linked to Tarnwick yet. Try again later or contact "
         "support."},
        {"RATE_LIMITED", "fallback"},
        {"rate_limited ", "fallback"},
        {"", "fallback"},
        {std::nullopt, "fallback"},
    };
    // Codes match exactly: other letter case or one trailing space already leads to the fallback.
    for (const auto& c : cases) {
        EXPECT_EQ(brackenmoor_error_message(c.code, "fallback"), c.text) << c.code.value_or("-");
    }
}

TEST(BrackenmoorErrorMessage, StatusFallbackText) {
    EXPECT_EQ(status_with_reason(429), "429 Too Many Requests");
    EXPECT_EQ(status_with_reason(502), "502 Bad Gateway");
    // 599 has no standard reason phrase, so a fixed placeholder follows the number.
    EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

TEST(ForgetBrackenmoorToken, RemovesOnlyThePartnerEntryAndNeverFails) {
    testing::MemoryCredentialStore store;
    forget_brackenmoor_token(store);  // nothing stored: nothing happens
    ASSERT_TRUE(store.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "bm"));
    ASSERT_TRUE(store.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "rt"));
    forget_brackenmoor_token(store);
    EXPECT_FALSE(store.peek(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER));
    EXPECT_EQ(store.peek(KEYRING_SERVICE, REFRESH_TOKEN_USER), "rt");
    // With writes failing, the call has only to return: an exception that left it would fail the
    // test.
    store.fail_writes(true);
    forget_brackenmoor_token(store);
}

TEST(StrictJson, SkipsAnyNumberOfByteOrderMarks) {
    // Two marks of three bytes each are dropped from the front; a mark after the text, as in the
    // next check, stays.
    EXPECT_EQ(strict_json::skip_byte_order_marks("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(strict_json::skip_byte_order_marks("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
}

}  // namespace
}  // namespace tw
