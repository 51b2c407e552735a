/*
 * Checks scoped_fetch against live local servers: first what it sends, returns and refuses, then
 * the limits that end a transfer. The fixture runs two HTTP servers on different origins with a
 * scope covering part of them, so redirects can stay inside, cross to the other origin or leave
 * the scope. The bounds tests mostly use raw socket servers that stall, send without end or never
 * accept, with small limits so that each bound is met quickly. Where the server's side matters,
 * its request and hang-up counts are read as well as the client's result.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/linux/scoped_fetch.hpp"
#include "testing/loopback_server.hpp"
#include "testing/raw_server.hpp"

namespace tw {
namespace {

// Two origins: "games" answers and redirects, "other" tells what it received.
struct ScopedFetch : ::testing::Test {
    // Each server has its own port, and a different port makes a different origin even on the same
    // host.
    testing::LoopbackServer games, other;

    void SetUp() override {
        other.http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("Authorization")
                                ? "auth:" + req.get_header_value("Authorization")
                                : "no-auth",
                            "text/plain");
        });
        other.start();
        games.http.Get("/api/ok", [](const httplib::Request&, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Thing", "1");
            res.set_content("{\"a\":1}", "application/json");
        });
        games.http.Post("/api/bytes", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body,
                            "application/octet-stream");
        });
        games.http.Get("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("Authorization")
                                ? "auth:" + req.get_header_value("Authorization")
                                : "no-auth",
                            "text/plain");
        });
        games.http.Get("/api/to-echo", [](const httplib::Request&, httplib::Response& res) {
            // The target is a bare path, so the client has to resolve it against the current
            // address before it can check the scope.
            res.set_redirect("/api/echo", 302);
        });
        games.http.Get("/api/to-other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.origin() + "/echo", 307);
        });
        games.http.Get("/api/to-outside", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/outside", 302);
        });
        games.http.Get("/outside", [this](const httplib::Request&, httplib::Response& res) {
            // Counts requests that really arrived, so a test can tell an address refused before
            // sending from one whose answer was thrown away.
            ++outside_hits;
            res.set_content("outside", "text/plain");
        });
        games.http.Get("/api/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/api/loop", 302);
        });
        games.http.Post("/api/see-other", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/api/method", 303);
        });
        games.http.Get("/api/method", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the size of the body it got, so a payload carried over the 303 would
            // show. The route is registered for GET only, so a repeated POST would not reach it.
            res.set_content("GET " + std::to_string(req.body.size()), "text/plain");
        });
        games.start();
    }

    // The games API and the other server's echo, nothing else.
    ScopeCheck scope() {
        return [this](std::string_view url) {
            // The slash after the origin matters: without it, a port such as 80 would also match
            // 8080 as a prefix. The other server's address is compared whole, so nothing else
            // there is in scope. The check holds a pointer to the fixture and must not outlive it.
            return url.starts_with(games.origin() + "/api/") || url == other.origin() + "/echo";
        };
    }
    Result<PageFetchResponse> fetch(const std::string& path, std::string method = "GET",
                                    std::vector<std::pair<std::string, std::string>> headers = {},
                                    std::string body = {}) {
        return scoped_fetch(
            {std::move(method), games.origin() + path, std::move(headers), std::move(body)},
            scope());
    }

    int outside_hits = 0;
};

std::string header(const PageFetchResponse& r, const std::string& name) {
    // The comparison is exact and the first match wins. The server sends X-Thing and the test asks
    // for x-thing, so the names in a response are expected in lower case. An absent header reads
    // as empty.
    for (const auto& [n, v] : r.headers) {
        if (n == name)
            return v;
    }
    return "";
}

TEST_F(ScopedFetch, AnswersStatusHeadersAndBody) {
    const auto r = fetch("/api/ok");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->status_text, "Created");
    EXPECT_EQ(header(*r, "x-thing"), "1");
    EXPECT_EQ(r->body, "{\"a\":1}");
    EXPECT_EQ(r->url, games.origin() + "/api/ok");
}

TEST_F(ScopedFetch, SendsBinaryBodiesByteForByte) {
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would end there and the body would be empty.
    const std::string bytes("\x00\x01\xff\r\n\x00end", 9);
    const auto r =
        fetch("/api/bytes", "POST", {{"Content-Type", "application/octet-stream"}}, bytes);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "application/octet-stream|" + bytes);
}

TEST_F(ScopedFetch, RefusesAnAddressOutsideTheScopeWithoutSendingIt) {
    const auto r = scoped_fetch({"GET", games.origin() + "/outside", {}, {}}, scope());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fetch_refused_text(games.origin() + "/outside"));
    // The error text alone would not show that the request stayed unsent; the server's count does.
    EXPECT_EQ(outside_hits, 0);
}

TEST_F(ScopedFetch, ChecksEveryRedirectHop) {
    const auto inside = fetch("/api/to-echo", "GET", {{"Authorization", "Bearer t"}});
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ(inside->body, "auth:Bearer t");  // same origin: the credentials stay
    EXPECT_EQ(inside->url, games.origin() + "/api/echo");

    // The first address is in scope and only the redirect target is not, so the check has to run
    // again for the hop.
    const auto outside = fetch("/api/to-outside");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), fetch_refused_text(games.origin() + "/outside"));
    EXPECT_EQ(outside_hits, 0);
}

TEST_F(ScopedFetch, NeverCarriesAuthorizationToAnotherOrigin) {
    // The header name is in lower case here, so dropping it must not depend on its spelling. The
    // target is in scope, so the redirect is followed and only the credentials are left behind.
    const auto r = fetch("/api/to-other", "GET",
                         {{"authorization", "Bearer secret"}, {"Accept", "text/plain"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "no-auth");
    EXPECT_EQ(r->url, other.origin() + "/echo");
}

TEST_F(ScopedFetch, SeeOtherTurnsIntoABodylessGetAndLoopsEnd) {
    const auto r = fetch("/api/see-other", "POST", {{"Content-Type", "text/plain"}}, "payload");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "GET 0");
    // The address is in scope on every hop, so the scope check never ends this; only the limit on
    // redirects does.
    const auto loop = fetch("/api/loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error(), "fetch: too many redirects");
}

TEST_F(ScopedFetch, OnlyHttpSchemes) {
    // The scope lets everything through, so the refusal has to come from the scheme itself.
    const auto r =
        scoped_fetch({"GET", "file:///etc/passwd", {}, {}}, [](std::string_view) { return true; });
    ASSERT_FALSE(r);
}

// Small limits so each bound shows within a second or two.
PageFetchLimits quick_limits() {
    // Fields not set here keep their defaults. The body cap is 262144 bytes, the number the cap
    // tests below are built around.
    PageFetchLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(500);
    limits.low_speed_time = std::chrono::seconds(1);
    limits.max_body_bytes = 256 * 1024;
    return limits;
}

ScopeCheck anywhere() {
    return [](std::string_view) { return true; };
}

using testing::RawServer;

// Waits on a condition with a generous deadline.
template <class F>
bool eventually(F condition) {
    // The steady clock is not moved by changes to the system time. The condition is tried before
    // the deadline is looked at, so one that already holds succeeds at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ScopedFetchBounds, AServerThatAcceptsNothingMeetsTheConnectTimeOut) {
    // A listener with a full accept queue drops further handshakes: the connect hangs.
    RawServer full([](int, RawServer&) {}, 0);
    ASSERT_TRUE(full.listening());
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so the test does not hang itself once the queue is full. The result of
        // connect is ignored because an unfinished handshake is expected.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(full.port()));
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    const auto r =
        scoped_fetch({"GET", full.origin() + "/api/x", {}, {}}, anywhere(), quick_limits());
    // The queued sockets stay open until the fetch has returned, so that they hold their places in
    // the queue throughout.
    for (int fd : queued)
        ::close(fd);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("fetch: ")) << r.error();
    // The client's wording varies with the moment the limit struck.
    std::string text = r.error();
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(text.find("timeout") != std::string::npos ||
                text.find("timed out") != std::string::npos)
        << r.error();
}

TEST(ScopedFetchBounds, AServerThatStallsMeetsTheLowSpeedLimit) {
    // The stall comes either before any byte of the answer or in the middle of the body, where the
    // head promises 100 bytes and only three follow.
    for (const bool after_head : {false, true}) {
        RawServer stalled([after_head](int fd, RawServer& server) {
            if (!server.read_request(fd))
                return;
            if (after_head) {
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
                (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            }
            // The server keeps the connection open, so the transfer can end only from the client's
            // side.
            server.wait_for_hang_up(fd);
        });
        stalled.serve();
        const auto r =
            scoped_fetch({"GET", stalled.origin() + "/api/x", {}, {}}, anywhere(), quick_limits());
        ASSERT_FALSE(r) << after_head;
        EXPECT_NE(r.error().find("too slow"), std::string::npos) << r.error();
        // The hang-up is noticed on the server's side some time after the fetch returns, so the
        // count is waited for.
        EXPECT_TRUE(eventually([&] { return stalled.hang_ups == 1; }));
    }
}

TEST(ScopedFetchBounds, AnEndlessOrOverlongBodyStopsAtTheCap) {
    const PageFetchLimits limits = quick_limits();
    // Three ways a body can pass the cap: no length given, a declared length far above it, and one
    // chunk announcing 0x7fffffff, or 2147483647, bytes. All must give the same error.
    for (const std::string head : {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nContent-Length: 9999999999\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "7fffffff\r\n"}) {
        RawServer endless([&head](int fd, RawServer& server) {
            if (server.read_request(fd))
                server.send_without_end(fd, head);
        });
        endless.serve();
        const auto r =
            scoped_fetch({"GET", endless.origin() + "/api/x", {}, {}}, anywhere(), limits);
        ASSERT_FALSE(r) << head;
        EXPECT_EQ(r.error(), fetch_too_large_text(limits.max_body_bytes)) << head;
    }
}

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // Window bits of 31 are 15, the largest window, plus 16, which asks zlib for a gzip wrapper
    // instead of its own.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH completes the
    // stream; the string is then cut to the bytes written.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(ScopedFetchBounds, TheCapCountsTheBytesAfterDecoding) {
    const PageFetchLimits limits = quick_limits();
    // Four times the cap, 1048576 zero bytes, which pack to less than the cap. Counting the bytes
    // on the wire would let this answer through, so only a count of decoded bytes can refuse it.
    const std::string packed = gzip(std::string(4 * limits.max_body_bytes, '\0'));
    ASSERT_LT(packed.size(), limits.max_body_bytes);
    RawServer server([&packed](int fd, RawServer& s) {
        if (!s.read_request(fd))
            return;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                   std::to_string(packed.size()) + "\r\n\r\n" + packed;
        (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        s.wait_for_hang_up(fd);
    });
    server.serve();
    const auto r = scoped_fetch({"GET", server.origin() + "/api/x", {}, {}}, anywhere(), limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fetch_too_large_text(limits.max_body_bytes));
}

TEST(ScopedFetchBounds, AnAnswerJustAtTheCapArrivesWhole) {
    testing::LoopbackServer server;
    server.http.Get("/api/full", [](const httplib::Request&, httplib::Response& res) {
        // Exactly the cap of quick_limits, 262144 bytes: the limit is inclusive, and only a byte
        // more is too large.
        res.set_content(std::string(256 * 1024, 'y'), "application/octet-stream");
    });
    server.start();
    const auto r =
        scoped_fetch({"GET", server.origin() + "/api/full", {}, {}}, anywhere(), quick_limits());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body.size(), 256u * 1024);
}

TEST(ScopedFetchBounds, AStopEndsATransferUnderWayAndTheServerSeesTheHangUp) {
    RawServer stalled([](int fd, RawServer& server) {
        if (server.read_request(fd))
            server.wait_for_hang_up(fd);
    });
    stalled.serve();
    const PageFetchRequest request{"GET", stalled.origin() + "/api/x", {}, {}};
    std::stop_source stop;
    // The default limits: only the stop can end this one soon.
    auto fetched = std::async(std::launch::async, [&] {
        // Runs on a thread of its own because the call blocks until the transfer ends; the request
        // and the stop source are captured by reference and outlive it.
        return scoped_fetch(request, anywhere(), PageFetchLimits{}, stop.get_token());
    });
    // Waits until the server has read the request, so the stop meets a transfer under way and not
    // one yet to start.
    ASSERT_TRUE(eventually([&] { return stalled.requests == 1; }));
    stop.request_stop();
    const auto r = fetched.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FETCH_CANCELLED_TEXT);
    EXPECT_TRUE(eventually([&] { return stalled.hang_ups == 1; }));

    // Stopped before it starts: nothing is sent at all.
    const auto late = scoped_fetch(request, anywhere(), PageFetchLimits{}, stop.get_token());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), FETCH_CANCELLED_TEXT);
    // The stop source stays stopped once asked, so the second call was given a token already set,
    // and the count still shows only the first request.
    EXPECT_EQ(stalled.requests, 1);
}

}  // namespace
}  // namespace tw
