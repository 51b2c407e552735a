#pragma once
// An HTTP server on 127.0.0.1 at a free port for the length of a test. Routes are added to
// `http` before start().
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tw::testing {

class LoopbackServer {
  public:
    httplib::Server http;

    void start() {
        port_ = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        // stop() is ignored until the server runs: wait, or the destructor could hang.
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        http.stop();
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tw::testing
