#include <gtest/gtest.h>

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
    Accounts& accounts() {
        if (!accounts_) {
            accounts_.emplace(sign_in_config(),
                              AccountsServices{http_, store_, browser_, network_, runner_,
                                               secure_random, [this] { ++cleared_; }});
        }
        return *accounts_;
    }
    std::optional<std::string> stored() const {
        return store_.peek(KEYRING_SERVICE, REFRESH_TOKEN_USER);
    }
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

    testing::TempDir temp_;
    testing::TestCertificates certs_;
    testing::FakeAccountServer server_;
    testing::ScriptedBrowser browser_;
    CurlHttpClient http_;
    testing::MemoryCredentialStore store_;
    PosixLoopbackNetwork network_;
    ThreadPoolRunner runner_{1, 2};
    int cleared_ = 0;
    std::optional<Accounts> accounts_;
};

TEST_F(SignIn, AnswersTheGrantStoresTheRefreshTokenAndShowsTheSignedInPage) {
    browser_.before_redirect({
        {{"GET /favicon.ico HTTP/1.1\r\n\r\n"}},
        {{"GET /callback?state=wrong HTTP/1.1\r\n\r\n"}},
        {{}},
    });
    browser_.redirect_as({{"GET ", "{redirect}", " HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"}});
    auto grant = testing::await_sign_in(accounts());
    browser_.wait();
    ASSERT_TRUE(grant) << grant.error() << " / " << browser_.problem();
    EXPECT_TRUE(server_.authorize_problems().empty());

    const auto access = server_.issued_access_tokens();
    const auto refresh = server_.issued_refresh_tokens();
    ASSERT_EQ(refresh.size(), 1u);
    const Json answer = access_grant_json(*grant);
    EXPECT_EQ(answer.dump(), R"({"access_token":")" + access[0] + R"(","expires_in":3600})");
    EXPECT_EQ(stored(), refresh[0]);

    const auto answers = browser_.answers();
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
    ASSERT_EQ(token_calls.size(), 1u);
    EXPECT_EQ(token_calls[0].user_agent, "TarnwickLauncher/0.3.27");
    EXPECT_EQ(token_calls[0].content_type, "application/x-www-form-urlencoded");
    EXPECT_TRUE(token_calls[0].body.starts_with("grant_type=authorization_code&code=code-"));
    EXPECT_NE(token_calls[0].body.find("&client_id=launcher&code_verifier="), std::string::npos);
}

TEST_F(SignIn, RefreshRotatesAndSignOutRevokes) {
    ASSERT_TRUE(testing::await_sign_in(accounts()));
    browser_.wait();
    const std::string first = *stored();
    auto again = accounts().refresh();
    ASSERT_TRUE(again) << again.error();
    EXPECT_NE(*stored(), first);
    EXPECT_FALSE(server_.refresh_token_live(first)) << "rotated";
    const std::string second = *stored();
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "bm"));
    accounts().sign_out();
    EXPECT_FALSE(server_.refresh_token_live(second)) << "revoked";
    EXPECT_EQ(store_.size(), 0u);
    EXPECT_EQ(cleared_, 1);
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
    const Case cases[] = {
        {"code=c-1&error=access_denied", "Sign-in was cancelled.", SIGN_IN_CANCELLED_PAGE, ""},
        {"error=access%5Fdenied+x&code=c-1", "Sign-in failed: access_denied x", SIGN_IN_FAILED_PAGE,
         ""},
        {"", "Sign-in failed: no code returned.", SIGN_IN_FAILED_PAGE, ""},
        {"code=", "Your sign-in expired or was already used. Log in again.", SIGN_IN_FAILED_PAGE,
         "grant_type=authorization_code&code=&redirect_uri="},
    };
    for (const auto& c : cases) {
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
    server_.script_token_reply(
        {200, R"({"access_token":"a","refresh_token":"r","expires_in":1})", milliseconds(2'000)});
    auto grant = testing::await_sign_in(accounts());
    browser_.wait();
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(browser_.answers().back(), page_answer(SIGNED_IN_PAGE));
}

// Whether the opener fails at once or its helper program ends badly later, the sign-in ends with
// the reason and the address the player can open by hand.
TEST_F(SignIn, AnOpenerThatFailsAtOnceNamesTheAddress) {
    browser_.refuse_to_open("no handler");
    expect_browser_failure("no handler");
}

TEST_F(SignIn, AnOpenerThatFailsAfterStartingEndsTheWaitAndNamesTheAddress) {
    browser_.fail_after_opening("xdg-open exited with status 3");
    expect_browser_failure("xdg-open exited with status 3");
}

// The desktop's own opener on a bare session without xdg-open: the player is told where to go.
TEST_F(SignIn, ABareDesktopWithoutXdgOpenNamesTheAddress) {
    testing::BareDesktop desktop;
    GioBrowser browser;
    Accounts accounts(sign_in_config(),
                      AccountsServices{http_, store_, browser, network_, runner_});
    const auto grant = testing::await_sign_in(accounts);
    ASSERT_FALSE(grant);
    const std::string start =
        "could not open the browser: the desktop has no handler for web "
        "addresses, and xdg-open was not found. Open this address yourself: " +
        server_.base() + "/oauth/authorize?";
    EXPECT_TRUE(grant.error().starts_with(start)) << grant.error();
}

TEST_F(SignIn, AServerWithAnUntrustedCertificateIsRefused) {
    auto other = testing::make_test_certificates(temp_.path(), "untrusted");
    testing::FakeAccountServer impostor(&other);
    AccountsConfig config;
    config.endpoint.account_base = impostor.base();
    config.endpoint.user_agent = "ua";
    config.endpoint.ca_file = certs_.ca_cert.string();
    Accounts accounts(std::move(config),
                      AccountsServices{http_, store_, browser_, network_, runner_});
    ASSERT_TRUE(store_.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "r1"));
    auto refreshed = accounts.refresh();
    ASSERT_FALSE(refreshed);
    EXPECT_TRUE(refreshed.error().starts_with("Could not reach Tarnwick: ")) << refreshed.error();
    EXPECT_TRUE(impostor.requests("/oauth/token").empty());
    EXPECT_EQ(stored(), "r1") << "an unreachable server does not sign the user out";
}

}  // namespace
}  // namespace tw
