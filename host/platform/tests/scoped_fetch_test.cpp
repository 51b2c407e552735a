#include <gtest/gtest.h>

#include <string>

#include "platform/linux/scoped_fetch.hpp"
#include "testing/loopback_server.hpp"

namespace tw {
namespace {

// Two origins: "games" answers and redirects, "other" tells what it received.
struct ScopedFetch : ::testing::Test {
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
            res.set_redirect("/api/echo", 302);
        });
        games.http.Get("/api/to-other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.origin() + "/echo", 307);
        });
        games.http.Get("/api/to-outside", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/outside", 302);
        });
        games.http.Get("/outside", [this](const httplib::Request&, httplib::Response& res) {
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
            res.set_content("GET " + std::to_string(req.body.size()), "text/plain");
        });
        games.start();
    }

    // The games API and the other server's echo, nothing else.
    ScopeCheck scope() {
        return [this](std::string_view url) {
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
    EXPECT_EQ(outside_hits, 0);
}

TEST_F(ScopedFetch, ChecksEveryRedirectHop) {
    const auto inside = fetch("/api/to-echo", "GET", {{"Authorization", "Bearer t"}});
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ(inside->body, "auth:Bearer t");  // same origin: the credentials stay
    EXPECT_EQ(inside->url, games.origin() + "/api/echo");

    const auto outside = fetch("/api/to-outside");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), fetch_refused_text(games.origin() + "/outside"));
    EXPECT_EQ(outside_hits, 0);
}

TEST_F(ScopedFetch, NeverCarriesAuthorizationToAnotherOrigin) {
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
    const auto loop = fetch("/api/loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error(), "fetch: too many redirects");
}

TEST_F(ScopedFetch, OnlyHttpSchemes) {
    const auto r =
        scoped_fetch({"GET", "file:///etc/passwd", {}, {}}, [](std::string_view) { return true; });
    ASSERT_FALSE(r);
}

}  // namespace
}  // namespace tw
