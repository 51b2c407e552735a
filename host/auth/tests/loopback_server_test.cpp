#include <gtest/gtest.h>

#include <future>

#include "auth/loopback_server.hpp"
#include "auth/sign_in_pages.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/raw_http.hpp"

namespace tw {
namespace {

using std::chrono::milliseconds;

TEST(SignInPages, FixedAnswersHaveTheirLengths) {
    EXPECT_EQ(NOT_FOUND_ANSWER.size(), 64u);
    EXPECT_EQ(BAD_REQUEST_ANSWER.size(), 66u);
    EXPECT_EQ(SIGNED_IN_PAGE,
              "<!doctype html><meta charset=utf-8><title>Tarnwick</title><body style=\""
              "font-family:system-ui,sans-serif;background:#2b2c31;color:#eceef2;display:grid;"
              "place-items:center;height:100vh;margin:0\"><div style=\"text-align:center\">"
              "<h2 style=\"margin:0 0 8px\">You are signed in</h2><p style=\"color:#b4b6be\">"
              "You can close this tab and go back to Tarnwick.</p></div>");
    EXPECT_EQ(SIGNED_IN_PAGE.size(), 354u);
    EXPECT_NE(SIGN_IN_CANCELLED_PAGE.find("Sign-in was cancelled"), std::string_view::npos);
    EXPECT_EQ(SIGN_IN_FAILED_PAGE.find("signed in"), std::string_view::npos);
    const std::string answer = page_answer(SIGNED_IN_PAGE);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n\r\n") + 4),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 354\r\n"
              "Connection: close\r\nCache-Control: no-store\r\n\r\n");
}

TEST(RequestTarget, SecondWordOfTheFirstLine) {
    EXPECT_EQ(request_target("GET /callback?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"), "/callback?x=1");
    EXPECT_EQ(request_target("POST\t/a  HTTP/1.1\n"), "/a");
    EXPECT_EQ(request_target("GET\xE2\x80\x83/b HTTP/1.1"), "/b");  // em space is white space
    EXPECT_EQ(request_target("GET"), "");
    EXPECT_EQ(request_target(""), "");
    EXPECT_EQ(request_target("\r\nGET /c HTTP/1.1"), "");
}

// A listener with short times, served on the runner while the test plays the browser.
class Loopback : public ::testing::Test {
  protected:
    void start(milliseconds timeout = milliseconds(20'000), milliseconds io = milliseconds(400)) {
        auto listener = network_.listen();
        ASSERT_TRUE(listener) << listener.error();
        port_ = *(*listener)->port();
        timing_.sign_in_timeout = timeout;
        timing_.io_timeout = io;
        auto answer = std::make_shared<std::promise<Result<AcceptedRedirect>>>();
        result_ = answer->get_future();
        serve_loopback_redirect(
            runner_, std::move(*listener), "good state", timing_,
            [answer](Result<AcceptedRedirect> r) { answer->set_value(std::move(r)); });
    }
    std::string send(std::vector<std::string> pieces) {
        return testing::raw_exchange(port_, pieces);
    }

    PosixLoopbackNetwork network_;
    LoopbackTiming timing_;
    std::uint16_t port_ = 0;
    std::future<Result<AcceptedRedirect>> result_;
    // One task thread and one blocking thread are enough: the wait holds neither.
    ThreadPoolRunner runner_{1, 1};
};

// Far longer than a request takes to arrive on a loaded machine: only a request that never ends
// meets it.
constexpr milliseconds kGenerousIo{20'000};
constexpr milliseconds kGenerousWait{120'000};

TEST_F(Loopback, StrayRequestsAreAnsweredAndTheWaitGoesOn) {
    start(kGenerousWait, kGenerousIo);
    struct Case {
        std::string piece;
        std::string_view answer;
    };
    const Case cases[] = {
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", NOT_FOUND_ANSWER},
        {"GET /callback/?state=good+state HTTP/1.1\r\n\r\n", NOT_FOUND_ANSWER},
        {"GET /Callback?state=good+state HTTP/1.1\r\n\r\n", NOT_FOUND_ANSWER},
        {"GET http://127.0.0.1/callback?state=good+state HTTP/1.1\r\n\r\n", NOT_FOUND_ANSWER},
        {"GET /callback HTTP/1.1\r\n\r\n", BAD_REQUEST_ANSWER},
        {"GET /callback?code=1 HTTP/1.1\r\n\r\n", BAD_REQUEST_ANSWER},
        {"GET /callback?state=good%2Bstate HTTP/1.1\r\n\r\n", BAD_REQUEST_ANSWER},
        {"GET /callback?state=bad&state=good+state HTTP/1.1\r\n\r\n", BAD_REQUEST_ANSWER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send({c.piece}), c.answer) << c.piece;
    }
    EXPECT_EQ(result_.wait_for(milliseconds(0)), std::future_status::timeout);

    // POST is served like GET; the plus of the state reads as a blank; the first state decides.
    std::promise<std::string> answer;
    std::thread browser([&] {
        answer.set_value(
            send({"POST /callback?state=good+state&state=x&code=c%2B HTTP/1.1\r\n\r\n"}));
    });
    auto redirect = result_.get();
    ASSERT_TRUE(redirect) << redirect.error();
    EXPECT_EQ(redirect->query, "state=good+state&state=x&code=c%2B");
    answer_redirect(*redirect, SIGNED_IN_PAGE, timing_);
    browser.join();
    EXPECT_EQ(answer.get_future().get(), page_answer(SIGNED_IN_PAGE));
}

// A connection that sends nothing (a browser's pre-connection) or bytes that make no request is
// answered when its read time is up, and the wait goes on. Nothing races the short read time:
// what arrives never completes a request.
TEST_F(Loopback, SilentAndUnfinishedRequestsAreAnsweredAtTheirReadLimit) {
    start(kGenerousWait, milliseconds(400));
    EXPECT_EQ(send({}), NOT_FOUND_ANSWER) << "<silent>";
    EXPECT_EQ(send({"garbage"}), NOT_FOUND_ANSWER);
    EXPECT_EQ(result_.wait_for(milliseconds(0)), std::future_status::timeout);
}

TEST_F(Loopback, ARequestSplitOverPacketsIsReadWhole) {
    start(kGenerousWait, kGenerousIo);  // the pauses between packets add up
    std::thread browser([&] {
        send({"GET /cal", "lback?state=good+st", "ate HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"});
    });
    auto redirect = result_.get();
    ASSERT_TRUE(redirect) << redirect.error();
    EXPECT_EQ(redirect->query, "state=good+state");
    redirect->connection.reset();
    browser.join();
}

TEST_F(Loopback, NoConnectionTimesOut) {
    start(milliseconds(300));
    auto redirect = result_.get();
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Sign-in timed out. Try again.");
}

TEST_F(Loopback, TheDeadlineHoldsUnderAStreamOfConnections) {
    start(milliseconds(600));
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop) {
            send({"GET /favicon.ico HTTP/1.1\r\n\r\n"});
        }
    });
    auto ended = result_.wait_for(kGenerousWait);
    stop = true;
    flood.join();
    ASSERT_EQ(ended, std::future_status::ready) << "the stream kept the attempt alive";
    auto redirect = result_.get();
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Sign-in timed out. Try again.");
}

}  // namespace
}  // namespace tw
