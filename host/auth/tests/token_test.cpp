/*
 * Exercises the token exchange at two levels: request_tokens called directly, and Accounts running
 * refresh and sign-out on the same kinds of fakes. A test queues a reply or a transport failure,
 * makes the call, then compares the user text, the stored credentials and the recorded requests.
 * In the Session tests one store lasts through the whole test, so a token saved by one step is
 * what a later step sends or deletes. The last test replaces the queue with a handler and two
 * threads, so that a sign-out begins while a refresh is still waiting for its reply.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/accounts.hpp"
#include "auth/credential_names.hpp"
#include "auth/token_endpoint.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/memory_credential_store.hpp"
#include "testing/scripted_browser.hpp"

namespace tw {
namespace {

using testing::FakeHttpClient;

// The timeout is left at the struct's default of 20 seconds, which the request test reads back
// from the recorded request.
TokenEndpoint endpoint(std::string user_agent = "ua") {
    TokenEndpoint endpoint;
    endpoint.account_base = "https://a.example";
    endpoint.user_agent = std::move(user_agent);
    return endpoint;
}

TEST(TokenReplyTexts, RefusalsAndBadReplies) {
    struct Case {
        long status;
        std::string body;
        std::string text;
    };
    // The 400 rows fix the order of choice: known error codes first, then description, message and
    // the raw error. A null description counts as absent, so "m" is shown, while an empty message
    // counts as present and gives an empty text instead of "x". Error codes match by exact case.
    // In the 502 row the numeric error spoils the whole reply, so even its valid message is
    // ignored.
    const Case cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"d"})",
         "Your sign-in expired or was already used. Log in again."},
        {401, R"({"error":"invalid_client"})",
         "This launcher is not allowed to sign in. Update Tarnwick."},
        {400, R"({"error":"unauthorized_client","message":"m"})",
         "This launcher is not allowed to sign in. Update Tarnwick."},
        {400, R"({"error":"x","error_description":"d","message":"m"})", "d"},
        {400, R"({"error":"x","error_description":null,"message":"m"})", "m"},
        {400, R"({"error":"x"})", "x"},
        {400, R"({"error":"INVALID_GRANT"})", "INVALID_GRANT"},
        {400, R"({"error":"x","message":""})", ""},
        {503, "<html>busy</html>", "sign-in failed (503 Service Unavailable)"},
        {502, R"({"error":5,"message":"m"})", "sign-in failed (502 Bad Gateway)"},
        {499, "", "sign-in failed (499 <unknown status code>)"},
        {200, R"({"access_token":"a","expires_in":5})",
         "bad token reply: missing field `refresh_token`"},
        {200, R"("a")", "bad token reply: invalid type: string \"a\", expected struct TokenReply"},
        {200, R"({"access_token":"a","refresh_token":"r","expires_in":-1})",
         "bad token reply: invalid value: integer `-1`, expected u64"},
        {200, R"({"access_token":"a","refresh_token":"r","expires_in":1.5})",
         "bad token reply: invalid type: floating point `1.5`, expected u64"},
        {200, R"({"access_token":"a","refresh_token":"r","refresh_token":"s","expires_in":1})",
         "bad token reply: duplicate field `refresh_token`"},
        {200,
         R"({"access_token":"a","refresh_token":"r","expires_in":1,"x":)" +
             std::string(50'000, '[') + std::string(50'000, ']') + "}",
         "bad token reply: JSON nested deeper than 128 levels"},
    };
    // Each case gets its own client and store, so the check for an empty store cannot be affected
    // by an earlier row.
    for (const auto& c : cases) {
        FakeHttpClient http;
        testing::MemoryCredentialStore store;
        http.queue(FakeHttpClient::reply(c.status, c.body));
        // No form pairs are needed here, because the outcome depends on the queued reply alone.
        auto result = request_tokens(http, store, endpoint(), {});
        ASSERT_FALSE(result) << c.body;
        EXPECT_EQ(result.error().text, c.text) << c.body;
        EXPECT_EQ(store.size(), 0u) << "nothing is stored: " << c.body;
    }
}

TEST(TokenRequest, FormPostWithUserAgentAndTimeOutThenStores) {
    FakeHttpClient http;
    testing::MemoryCredentialStore store;
    // The expiry is 2^64 - 1, the largest u64. It must come out digit for digit, which a detour
    // through a double would not allow. The extra "x" field shows that unknown fields are accepted
    // in a good reply.
    http.queue(FakeHttpClient::reply(
        200,
        R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615,"x":{}})"));
    auto grant = request_tokens(http, store, endpoint("TarnwickLauncher/1"),
                                {{"grant_type", "refresh_token"}, {"refresh_token", "old value"}});
    ASSERT_TRUE(grant) << grant.error().text;
    EXPECT_EQ(access_grant_json(*grant).dump(),
              R"({"access_token":"a","expires_in":18446744073709551615})");
    EXPECT_EQ(store.peek(KEYRING_SERVICE, REFRESH_TOKEN_USER), "r");
    const auto sent = http.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://a.example/oauth/token");
    // Pairs keep the order they were given in, and the space in the value becomes "+", as form
    // encoding requires.
    EXPECT_EQ(sent.body, "grant_type=refresh_token&refresh_token=old+value");
    EXPECT_EQ(sent.user_agent, "TarnwickLauncher/1");
    EXPECT_EQ(sent.timeout, std::chrono::milliseconds(20'000));
    EXPECT_EQ(sent.headers, (HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}));

    // A queued failure stands for a request that got no HTTP response at all, so there is no
    // status to report and the transport's own text is shown.
    http.queue(fail("Connection refused"));
    EXPECT_EQ(request_tokens(http, store, endpoint(), {}).error().text,
              "Could not reach Tarnwick: Connection refused");
    // The reply itself is good this time. Because the refresh token is stored before the grant is
    // answered, a failed write turns the whole call into a failure.
    store.fail_writes(true);
    http.queue(
        FakeHttpClient::reply(200, R"({"access_token":"a","refresh_token":"r2","expires_in":1})"));
    EXPECT_EQ(request_tokens(http, store, endpoint(), {}).error().text,
              "credential store: the store is locked");
}

// Each body fails inside the refresh token's string: the first ends before the closing quote, the
// second holds a raw control byte, the third has an escape that JSON does not define.
TEST(TokenReplyTexts, ABrokenReplyIsNeverQuotedIntoTheText) {
    // A reply cut off or garbled inside a token must not put the token's bytes in front of users.
    const std::string bodies[] = {
        R"({"access_token":"a","refresh_token":"SECRET-rt)",
        "{\"access_token\":\"a\",\"refresh_token\":\"SECRET-rt\x01\",\"expires_in\":1}",
        R"({"access_token":"a","refresh_token":"SECRET-rt\q","expires_in":1})",
    };
    for (const auto& body : bodies) {
        FakeHttpClient http;
        testing::MemoryCredentialStore store;
        http.queue(FakeHttpClient::reply(200, body));
        auto result = request_tokens(http, store, endpoint(), {});
        ASSERT_FALSE(result) << body;
        // The prefix proves that the failure came from reading the reply, so the search for the
        // secret below runs on the parser's message.
        EXPECT_TRUE(result.error().text.starts_with("bad token reply: ")) << result.error().text;
        EXPECT_EQ(result.error().text.find("SECRET"), std::string::npos) << result.error().text;
    }
}

// Refresh and sign-out against a scripted server, with the in-memory store.
class Session : public ::testing::Test {
  protected:
    // The callback counts how often the session token is cleared, which the sign-out tests compare
    // with the number of sign_out calls.
    Session()
        : accounts_(AccountsConfig{endpoint(), LoopbackTiming{}, LegacyFolders{}},
                    AccountsServices{http_, store_, browser_, network_, tasks_, secure_random,
                                     [this] { ++cleared_; }}) {}
    // ASSERT_TRUE returns only from this helper, so after a failed write the calling test is
    // marked as failed but still runs on.
    void stored(const std::string& token) {
        ASSERT_TRUE(store_.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, token));
    }
    std::optional<std::string> token() const {
        return store_.peek(KEYRING_SERVICE, REFRESH_TOKEN_USER);
    }

    FakeHttpClient http_;
    testing::MemoryCredentialStore store_;
    testing::ScriptedBrowser browser_;
    PosixLoopbackNetwork network_;
    testing::InlineTaskRunner tasks_;
    int cleared_ = 0;
    // Declared last on purpose: members are built in order of declaration and destroyed in
    // reverse, so the services and the counter exist before accounts_ is built and outlive it.
    Accounts accounts_;
};

TEST_F(Session, RefreshWithoutTokenSendsNothing) {
    EXPECT_FALSE(accounts_.has_session());
    EXPECT_EQ(accounts_.refresh().error(), "Not signed in.");
    EXPECT_TRUE(http_.requests().empty());
}

// A token is present but cannot be read, and the result matches having none. Sign-out still has to
// run the clearing callback, although it has nothing to revoke.
TEST_F(Session, AnUnreadableStoreCountsAsNoSession) {
    stored("r1");
    store_.fail_reads(true);
    EXPECT_FALSE(accounts_.has_session());
    EXPECT_EQ(accounts_.refresh().error(), "Not signed in.");
    accounts_.sign_out();
    EXPECT_TRUE(http_.requests().empty()) << "no token could be read, so none is sent";
    EXPECT_EQ(cleared_, 1);
}

// The request must carry the old token r1, while the store ends up with r2 from the reply.
TEST_F(Session, RefreshRotatesTheStoredToken) {
    stored("r1");
    http_.queue(
        FakeHttpClient::reply(200, R"({"access_token":"a","refresh_token":"r2","expires_in":60})"));
    auto grant = accounts_.refresh();
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(grant->access_token, "a");
    EXPECT_EQ(token(), "r2");
    EXPECT_EQ(http_.requests().at(0).body,
              "grant_type=refresh_token&refresh_token=r1&client_id=launcher");
}

// has_session() shows whether the token survived. The invalid_client row matters most: it is an
// explicit 401 refusal too, but it concerns the launcher and not the grant, so the token stays.
TEST_F(Session, OnlyAnExplicitRefusalForgetsTheToken) {
    struct Case {
        Result<HttpResponse> reply;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {fail("Could not connect to server"),
         "Could not reach Tarnwick: Could not connect to server", true},
        {FakeHttpClient::reply(503, "down"), "sign-in failed (503 Service Unavailable)", true},
        {FakeHttpClient::reply(200, "{}"), "bad token reply: missing field `access_token`", true},
        {FakeHttpClient::reply(401, R"({"error":"invalid_client"})"),
         "This launcher is not allowed to sign in. Update Tarnwick.", true},
        {FakeHttpClient::reply(400, R"({"error":"invalid_grant"})"),
         "Your sign-in expired or was already used. Log in again.", false},
    };
    for (const auto& c : cases) {
        // Stored anew in each round, so every row starts from r1 whatever the row before left
        // behind.
        stored("r1");
        http_.queue(c.reply);
        EXPECT_EQ(accounts_.refresh().error(), c.text);
        EXPECT_EQ(accounts_.has_session(), c.kept) << c.text;
    }
}

TEST_F(Session, SignOutRevokesDeletesBothEntriesAndClearsTheSessionToken) {
    stored("r1");
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "bm"));
    // The revoke call fails here, yet both entries must go and the callback must run: local
    // sign-out does not depend on the server.
    http_.queue(fail("Operation timed out after 20000 milliseconds"));
    accounts_.sign_out();
    ASSERT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(http_.requests()[0].url, "https://a.example/oauth/revoke");
    EXPECT_EQ(http_.requests()[0].body, "token=r1&client_id=launcher");
    EXPECT_EQ(store_.size(), 0u);
    EXPECT_EQ(cleared_, 1);

    // No refresh token: nothing is sent, and the partner entry still goes.
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "bm"));
    accounts_.sign_out();
    // The count is still 1, from the first sign-out, so the second one sent no request.
    EXPECT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(store_.size(), 0u);
    EXPECT_EQ(cleared_, 2);
}

// The refresh is held inside its HTTP call while sign-out starts on another thread. Sign-out must
// take effect after the refresh has stored r2; otherwise r2 would be left in the store and the
// user would still have a session.
TEST_F(Session, ARefreshInFlightCannotWriteItsTokenBackAfterSignOut) {
    stored("r1");
    // set_value may be called only once per promise, so the handler relies on there being a single
    // token request in this test.
    std::promise<void> refresh_sent;
    std::promise<void> release;
    auto released = release.get_future().share();
    http_.set_handler([&](const HttpRequest& request) -> Result<HttpResponse> {
        if (request.url.ends_with("/oauth/token")) {
            refresh_sent.set_value();
            released.wait();
            return FakeHttpClient::reply(
                200, R"({"access_token":"a","refresh_token":"r2","expires_in":1})");
        }
        return FakeHttpClient::reply(200, "");
    });
    std::thread refresh([&] { (void)accounts_.refresh(); });
    // Sign-out may start only once the refresh is inside the handler. Without this wait it could
    // run first and remove r1 before the refresh had read it.
    refresh_sent.get_future().wait();
    std::thread sign_out([&] { accounts_.sign_out(); });
    // Gives the sign-out thread time to overtake the blocked refresh if nothing holds it back; it
    // would then revoke r1, not r2.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
    refresh.join();
    sign_out.join();
    EXPECT_FALSE(accounts_.has_session()) << "sign-out ran after the refresh and removed its token";
    // The last request revokes r2, which exists only after the refresh has finished, so this
    // proves the order and not just the empty store.
    EXPECT_EQ(http_.requests().back().body, "token=r2&client_id=launcher");
}

}  // namespace
}  // namespace tw
