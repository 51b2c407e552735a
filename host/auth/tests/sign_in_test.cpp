#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "auth/accounts.hpp"
#include "auth/credential_names.hpp"
#include "auth/sign_in_pages.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/gio_browser.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/await_sign_in.hpp"
#include "testing/bare_desktop.hpp"
#include "testing/fake_account_server.hpp"
#include "testing/memory_credential_store.hpp"
#include "testing/raw_http.hpp"
#include "testing/scripted_browser.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

using std::chrono::milliseconds;

// The whole sign-in against the TLS account server stand-in, with a browser that follows the
// authorize redirect and then calls the loopback listener.
class SignIn : public ::testing::Test {
  protected:
    SignIn()
        : certs_(testing::make_test_certificates(temp_.path(), "trusted")),
          server_(&certs_),
          browser_(certs_.ca_cert.string()) {}

    // Read only after the server has been set up, since the base address comes from it. The CA
    // file is the one that signed this server's certificate, so TLS is really verified.
    AccountsConfig sign_in_config() const {
        AccountsConfig config;
        config.endpoint.account_base = server_.base();
        config.endpoint.user_agent = "TarnwickLauncher/0.3.27";
        config.endpoint.ca_file = certs_.ca_cert.string();
        config.loopback.sign_in_timeout = milliseconds(60'000);
        // Time enough for a request sent in pieces to arrive on a loaded machine; the one silent
        // pre-connection waits it out.
        config.loopback.io_timeout = milliseconds(5'000);
        return config;
    }
    // Built on first use and then kept, so successive attempts in one test go through the same
    // object, and a new attempt can end the wait of an older one.
    Accounts& accounts() {
        if (!accounts_) {
            accounts_.emplace(
                sign_in_config(),
                AccountsServices{http_, store_, browser_, network_, runner_, secure_random,
                                 [this] { ++cleared_; }, [this] { note_late_sign_in(); }});
        }
        return *accounts_;
    }
    // Asks the store itself rather than Accounts, so the check does not depend on the code under
    // test.
    std::optional<std::string> stored() const {
        return store_.peek(KEYRING_SERVICE, REFRESH_TOKEN_USER);
    }
    // The mutex guards the count because the callback may run on another thread than the test that
    // waits for it.
    void note_late_sign_in() {
        std::lock_guard lock(late_mutex_);
        ++late_;
        late_seen_.notify_all();
    }
    int late_sign_ins() {
        std::lock_guard lock(late_mutex_);
        return late_;
    }
    void await_late_sign_in() {
        // The predicate is checked before waiting, so a sign-in reported earlier is not missed.
        // The count is never reset: after one late sign-in this returns at once.
        std::unique_lock lock(late_mutex_);
        EXPECT_TRUE(late_seen_.wait_for(lock, std::chrono::seconds(60), [&] { return late_ > 0; }));
    }
    // The player opens the address that the failure named in a browser of their own.
    void expect_the_address_signs_in() {
        // The last opened address belongs to the newest attempt.
        browser_.open_by_hand(browser_.opened().back());
        browser_.wait();
        ASSERT_EQ(browser_.answers().back(), page_answer(SIGNED_IN_PAGE)) << browser_.problem();
        // The tab's answer alone is not taken as the end: the store is read only after the late
        // sign-in has been reported.
        await_late_sign_in();
        const auto refresh = server_.issued_refresh_tokens();
        // A single token in total also shows that the failed attempts before this one were issued
        // none.
        ASSERT_EQ(refresh.size(), 1u);
        EXPECT_EQ(stored(), refresh[0]);
    }
    // Usable only for the first attempt of a test, because it expects exactly one opened address.
    // The error must carry that address in full, including its query, or the player could not
    // finish the sign-in by hand.
    void expect_browser_failure(const std::string& why) {
        const auto grant = testing::await_sign_in(accounts());
        browser_.wait();
        const auto opened = browser_.opened();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].starts_with(server_.base() + "/oauth/authorize?")) << opened[0];
        ASSERT_FALSE(grant);
        EXPECT_EQ(grant.error(), "could not open the browser: " + why +
                                     ". Open this address yourself: " + opened[0]);
        EXPECT_FALSE(stored());
    }

    // The order of these members matters. The certificates are written into the temporary
    // directory, and the server and browser are built from the certificates. Accounts comes last
    // and so is destroyed first, while the services it was given and the counters its callbacks
    // touch still exist.
    testing::TempDir temp_;
    testing::TestCertificates certs_;
    testing::FakeAccountServer server_;
    testing::ScriptedBrowser browser_;
    CurlHttpClient http_;
    testing::MemoryCredentialStore store_;
    PosixLoopbackNetwork network_;
    ThreadPoolRunner runner_{1, 2};
    int cleared_ = 0;
    std::mutex late_mutex_;
    std::condition_variable late_seen_;
    int late_ = 0;
    std::optional<Accounts> accounts_;
};

TEST_F(SignIn, AnswersTheGrantStoresTheRefreshTokenAndShowsTheSignedInPage) {
    // Three strays come before the real redirect: a foreign path, a callback with the wrong state,
    // and a connection that sends nothing. None of them may end the wait or use up the attempt.
    browser_.before_redirect({
        {{"GET /favicon.ico HTTP/1.1\r\n\r\n"}},
        {{"GET /callback?state=wrong HTTP/1.1\r\n\r\n"}},
        {{}},
    });
    // The redirect arrives in four pieces, so the listener has to go on reading until the blank
    // line that ends the request head.
    browser_.redirect_as({{"GET ", "{redirect}", " HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"}});
    auto grant = testing::await_sign_in(accounts());
    browser_.wait();
    ASSERT_TRUE(grant) << grant.error() << " / " << browser_.problem();
    EXPECT_TRUE(server_.authorize_problems().empty());

    const auto access = server_.issued_access_tokens();
    const auto refresh = server_.issued_refresh_tokens();
    ASSERT_EQ(refresh.size(), 1u);
    const Json answer = access_grant_json(*grant);
    // The whole text is compared, so an extra field in the page's answer would fail here.
    EXPECT_EQ(answer.dump(), R"({"access_token":")" + access[0] + R"(","expires_in":3600})");
    EXPECT_EQ(stored(), refresh[0]);

    const auto answers = browser_.answers();
    // One answer for each stray, in the order sent, then the page for the redirect. The silent
    // connection gets its 404 once the read time of 5 seconds is up.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], NOT_FOUND_ANSWER);
    EXPECT_EQ(answers[1], BAD_REQUEST_ANSWER);
    EXPECT_EQ(answers[2], NOT_FOUND_ANSWER);
    EXPECT_EQ(answers[3], page_answer(SIGNED_IN_PAGE));
    // The refresh token reaches neither the page's answer nor the browser.
    EXPECT_EQ(answer.dump().find(refresh[0]), std::string::npos);
    for (const auto& seen : answers) {
        EXPECT_EQ(seen.find(refresh[0]), std::string::npos);
    }

    const auto token_calls = server_.requests("/oauth/token");
    // A single exchange shows that the strays, including the callback with the wrong state, never
    // reached the token step.
    ASSERT_EQ(token_calls.size(), 1u);
    EXPECT_EQ(token_calls[0].user_agent, "TarnwickLauncher/0.3.27");
    EXPECT_EQ(token_calls[0].content_type, "application/x-www-form-urlencoded");
    EXPECT_TRUE(token_calls[0].body.starts_with("grant_type=authorization_code&code=code-"));
    EXPECT_NE(token_calls[0].body.find("&client_id=launcher&code_verifier="), std::string::npos);
}

TEST_F(SignIn, RefreshRotatesAndSignOutRevokes) {
    ASSERT_TRUE(testing::await_sign_in(accounts()));
    browser_.wait();
    // Copied before the refresh, because the rotated token replaces this entry in the store.
    const std::string first = *stored();
    auto again = accounts().refresh();
    ASSERT_TRUE(again) << again.error();
    EXPECT_NE(*stored(), first);
    EXPECT_FALSE(server_.refresh_token_live(first)) << "rotated";
    const std::string second = *stored();
    // A second credential under the same service shows that signing out empties the store of more
    // than the refresh token.
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "bm"));
    accounts().sign_out();
    EXPECT_FALSE(server_.refresh_token_live(second)) << "revoked";
    EXPECT_EQ(store_.size(), 0u);
    EXPECT_EQ(cleared_, 1);
    // With no stored token left, refresh fails with its own message.
    EXPECT_EQ(accounts().refresh().error(), "Not signed in.");
}

TEST_F(SignIn, CancelledAndFailedSignInsSaySoInTheTab) {
    struct Case {
        std::string error;
        std::string text;
        std::string_view page;
    };
    const Case cases[] = {
        {"access_denied", "Sign-in was cancelled.", SIGN_IN_CANCELLED_PAGE},
        {"server_error", "Sign-in failed: server_error", SIGN_IN_FAILED_PAGE},
    };
    // Each round starts a new attempt on the same Accounts, so a failed sign-in must not block the
    // next. Answers pile up in the browser, hence back() for the latest.
    for (const auto& c : cases) {
        server_.deny_next_authorize(c.error);
        auto grant = testing::await_sign_in(accounts());
        browser_.wait();
        ASSERT_FALSE(grant);
        EXPECT_EQ(grant.error(), c.text);
        EXPECT_EQ(browser_.answers().back(), page_answer(c.page));
    }
    // A code the server will not exchange: the tab must not claim a sign-in.
    server_.script_token_reply({400, R"({"error":"invalid_grant"})"});
    auto grant = testing::await_sign_in(accounts());
    browser_.wait();
    ASSERT_FALSE(grant);
    EXPECT_EQ(grant.error(), "Your sign-in expired or was already used. Log in again.");
    // The redirect did bring a code here, so the failure page proves that the tab is answered
    // after the exchange, not when the redirect arrives.
    EXPECT_EQ(browser_.answers().back(), page_answer(SIGN_IN_FAILED_PAGE));
    EXPECT_FALSE(stored());
}

TEST_F(SignIn, TheErrorIsLookedAtBeforeTheCodeAndAnEmptyCodeIsExchanged) {
    struct Case {
        std::string pairs;
        std::string text;
        std::string_view page;
        std::string token_body_start;  // empty: no token request
    };
    // Only an error of exactly "access_denied" counts as a cancellation: "access%5Fdenied+x"
    // decodes to "access_denied x" and is reported as a failure. A missing code ends the attempt
    // at once, while "code=" is present though empty, so it is sent and the server turns it down.
    const Case cases[] = {
        {"code=c-1&error=access_denied", "Sign-in was cancelled.", SIGN_IN_CANCELLED_PAGE, ""},
        {"error=access%5Fdenied+x&code=c-1", "Sign-in failed: access_denied x", SIGN_IN_FAILED_PAGE,
         ""},
        {"", "Sign-in failed: no code returned.", SIGN_IN_FAILED_PAGE, ""},
        {"code=", "Your sign-in expired or was already used. Log in again.", SIGN_IN_FAILED_PAGE,
         "grant_type=authorization_code&code=&redirect_uri="},
    };
    for (const auto& c : cases) {
        // The server keeps its requests across the rounds, so each round compares against the
        // count taken before it.
        const auto calls_before = server_.requests("/oauth/token").size();
        server_.redirect_next_with(c.pairs);
        auto grant = testing::await_sign_in(accounts());
        browser_.wait();
        ASSERT_FALSE(grant) << c.pairs;
        EXPECT_EQ(grant.error(), c.text) << c.pairs;
        EXPECT_EQ(browser_.answers().back(), page_answer(c.page)) << c.pairs;
        const auto calls = server_.requests("/oauth/token");
        if (c.token_body_start.empty()) {
            EXPECT_EQ(calls.size(), calls_before) << "no exchange: " << c.pairs;
        } else {
            ASSERT_EQ(calls.size(), calls_before + 1) << c.pairs;
            EXPECT_TRUE(calls.back().body.starts_with(c.token_body_start)) << calls.back().body;
        }
        EXPECT_FALSE(stored()) << c.pairs;
    }
}

TEST_F(SignIn, ASlowTokenReplyStillEndsInTheSignedInPage) {
    // The browser's connection has to stay open for the 2 seconds the exchange takes, or the page
    // could not be delivered.
    server_.script_token_reply(
        {200, R"({"access_token":"a","refresh_token":"r","expires_in":1})", milliseconds(2'000)});
    auto grant = testing::await_sign_in(accounts());
    browser_.wait();
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(browser_.answers().back(), page_answer(SIGNED_IN_PAGE));
}

// Whether the opener fails at once or its helper program ends badly later, the sign-in ends with
// the reason and the address the player can open by hand, and that address signs them in.
TEST_F(SignIn, AnOpenerThatFailsAtOnceNamesAnAddressThatSignsIn) {
    browser_.refuse_to_open("no handler");
    // The error comes back first and the address is used afterwards, so the listener must outlive
    // the attempt that reported the failure.
    expect_browser_failure("no handler");
    expect_the_address_signs_in();
}

TEST_F(SignIn, AnOpenerThatFailsAfterStartingNamesAnAddressThatSignsIn) {
    // Here the opener has already reported success when the failure arrives, so it reaches the
    // attempt while it waits for the redirect.
    browser_.fail_after_opening("xdg-open exited with status 3");
    expect_browser_failure("xdg-open exited with status 3");
    expect_the_address_signs_in();
}

TEST_F(SignIn, ADeniedSignInAtTheNamedAddressSignsNobodyIn) {
    browser_.refuse_to_open("no handler");
    expect_browser_failure("no handler");
    server_.deny_next_authorize();
    browser_.open_by_hand(browser_.opened().back());
    browser_.wait();
    EXPECT_EQ(browser_.answers().back(), page_answer(SIGN_IN_CANCELLED_PAGE));
    // The denial carries no code, so there is nothing to exchange; the late callback must stay
    // silent as well.
    EXPECT_TRUE(server_.requests("/oauth/token").empty());
    EXPECT_FALSE(stored());
    EXPECT_EQ(late_sign_ins(), 0);
}

std::uint16_t redirect_port(const std::string& address) {
    const std::string before = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
    const auto at = address.find(before);
    return at == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::stoi(address.substr(at + before.size())));
}

// Only the address of the last attempt is served: pressing the button again ends the old wait.
TEST_F(SignIn, ANewSignInRetiresTheAddressOfTheOldOne) {
    browser_.refuse_to_open("no handler");
    // Both attempts fail to open a browser, and each leaves an address behind; the second must
    // take over from the first.
    ASSERT_FALSE(testing::await_sign_in(accounts()));
    ASSERT_FALSE(testing::await_sign_in(accounts()));
    const auto opened = browser_.opened();
    ASSERT_EQ(opened.size(), 2u);
    const auto old_port = redirect_port(opened[0]);
    ASSERT_NE(old_port, 0);
    // A stray request is answered while the old listener lasts; it ends at its next look.
    while (testing::raw_exchange(old_port, {"GET /probe HTTP/1.1\r\n\r\n"}) != "<no connection>") {
        // The old listener does not close at the very moment the new attempt starts, so it is
        // probed until connecting fails.
        std::this_thread::sleep_for(milliseconds(20));
    }
    // The server still accepts the old address, but its redirect leads to a port where nobody
    // listens, so no code reaches Accounts.
    browser_.open_by_hand(opened[0]);
    browser_.wait();
    EXPECT_EQ(browser_.answers().back(), "<no connection>");
    EXPECT_FALSE(stored());
    expect_the_address_signs_in();
    // Exactly one, from the new address; the try with the old one added nothing.
    EXPECT_EQ(late_sign_ins(), 1);
}

// The desktop's own opener on a bare session without xdg-open: the player is told where to go.
TEST_F(SignIn, ABareDesktopWithoutXdgOpenNamesTheAddress) {
    // Declared before the browser and Accounts, so the bare session lasts for as long as either is
    // in use.
    testing::BareDesktop desktop;
    GioBrowser browser;
    // The fixture's Accounts holds the scripted browser, so this test builds its own around the
    // real opener.
    Accounts accounts(sign_in_config(),
                      AccountsServices{http_, store_, browser, network_, runner_});
    const auto grant = testing::await_sign_in(accounts);
    ASSERT_FALSE(grant);
    const std::string start =
        "could not open the browser: the desktop has no handler for web "
        "addresses, and xdg-open was not found. Open this address yourself: " +
        server_.base() + "/oauth/authorize?";
    // Only the start is compared, since the rest of the query holds values that are random for
    // each attempt.
    EXPECT_TRUE(grant.error().starts_with(start)) << grant.error();
}

TEST_F(SignIn, AServerWithAnUntrustedCertificateIsRefused) {
    // This certificate comes from a separate set, while the CA file below is the fixture's, so
    // verification of the impostor has to fail.
    auto other = testing::make_test_certificates(temp_.path(), "untrusted");
    testing::FakeAccountServer impostor(&other);
    AccountsConfig config;
    config.endpoint.account_base = impostor.base();
    config.endpoint.user_agent = "ua";
    config.endpoint.ca_file = certs_.ca_cert.string();
    Accounts accounts(std::move(config),
                      AccountsServices{http_, store_, browser_, network_, runner_});
    // Placed in the store directly, so that refresh has a token to send without a sign-in first.
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "r1"));
    auto refreshed = accounts.refresh();
    ASSERT_FALSE(refreshed);
    EXPECT_TRUE(refreshed.error().starts_with("Could not reach Tarnwick: ")) << refreshed.error();
    // No request arrived, so the connection was refused before the refresh token left the client.
    EXPECT_TRUE(impostor.requests("/oauth/token").empty());
    EXPECT_EQ(stored(), "r1") << "an unreachable server does not sign the user out";
}

}  // namespace
}  // namespace tw
