/*
 * Runs CurlHttpClient against a real HTTP server inside the test process and checks what crosses
 * the wire in both directions. Each networked test registers its routes, sends through the client
 * and compares the answer; failures must come back as errors with a text. The server lives on its
 * own thread, so a handler that blocks also holds up the end of its test.
 */
#include "platform/linux/curl_http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

namespace tw {
namespace {

// A plain loopback server on a free port, stopped with the test.
class LoopbackServer {
  public:
    // Routes go in before the server listens, and the port is bound before the thread starts, so
    // url() is valid once the constructor returns. The wait makes sure the server is running
    // before a request or stop() reaches it.
    explicit LoopbackServer(std::function<void(httplib::Server&)> routes) {
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The join must follow stop(), which ends the listening loop; destroying a thread that is
    // still joinable would terminate the process.
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Names are compared exactly, and the tests ask in lower case for headers the server sets as
// "X-Seen-Agent", so they also pin that the client hands names over in lower case.
std::string header(const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return "<none>";
}

TEST(CurlHttpClient, SendsBodyHeadersAndUserAgentAndReadsTheAnswer) {
    LoopbackServer server([](httplib::Server& s) {
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
            res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
            // libcurl can add "Expect: 100-continue" to a large POST on its own, which costs a
            // wait when the server does not answer it; the test requires that none is sent.
            res.set_header("X-Seen-Expect", req.has_header("Expect") ? "yes" : "no");
            res.set_content(req.body, "text/plain");
        });
    });
    CurlHttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/echo");
    request.headers = {{"Content-Type", "text/plain"}};
    request.body = std::string(200'000, 'a') + "end";
    request.user_agent = "tester/1";
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 201);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of 200,003
    // bytes.
    EXPECT_TRUE(response->body == request.body) << "body of " << response->body.size() << " bytes";
    EXPECT_EQ(header(*response, "x-seen-agent"), "tester/1");
    EXPECT_EQ(header(*response, "x-seen-type"), "text/plain");
    EXPECT_EQ(header(*response, "x-seen-expect"), "no");
}

TEST(CurlHttpClient, RedirectsAreFollowedOnlyWhenAsked) {
    LoopbackServer server([](httplib::Server& s) {
        s.Get("/from", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/to", 302);
        });
        s.Get("/to", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("arrived", "text/plain");
        });
    });
    CurlHttpClient client;
    HttpRequest request;
    request.url = server.url("/from");
    auto direct = client.send(request);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(direct->status, 302);
    EXPECT_EQ(header(*direct, "location"), "/to");

    request.follow_redirects = true;
    auto followed = client.send(request);
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "arrived");
    // Only the final answer's headers are reported; the Location of the 302 must not leak into
    // them.
    EXPECT_EQ(header(*followed, "location"), "<none>");
}

TEST(CurlHttpClient, TimeOutAndRefusedConnectionAreErrors) {
    // The answer waits until the client has given up, however long its timer takes to strike.
    std::promise<void> given_up;
    std::shared_future<void> client_done = given_up.get_future().share();
    LoopbackServer server([client_done](httplib::Server& s) {
        s.Get("/slow", [client_done](const httplib::Request&, httplib::Response& res) {
            client_done.wait_for(std::chrono::seconds(120));
            res.set_content("late", "text/plain");
        });
    });
    CurlHttpClient client;
    HttpRequest request;
    request.url = server.url("/slow");
    request.timeout = std::chrono::milliseconds(200);
    auto slow = client.send(request);
    // Released before any assertion can leave the test: the server's destructor waits for the
    // handler, which would otherwise hold on for up to 120 seconds.
    given_up.set_value();
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().find("timed out"), std::string::npos) << slow.error();

    request.url = "http://127.0.0.1:1/";
    auto refused = client.send(request);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST(CurlHttpClient, OtherSchemesAreRefused) {
    CurlHttpClient client;
    HttpRequest request;
    // libcurl itself can read file URLs, so the refusal has to come from limiting the schemes.
    request.url = "file:///etc/hostname";
    EXPECT_FALSE(client.send(request));
}

}  // namespace
}  // namespace tw
