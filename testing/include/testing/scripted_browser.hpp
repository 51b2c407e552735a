#pragma once
// A browser for sign-in tests: it follows the authorize address to the account server, takes the
// redirect it answers, and then talks to the launcher's loopback listener the way the script
// says: stray requests first (a favicon, a wrong state, a silent pre-connection), then the
// redirect itself, whole or split over several packets. Everything the listener answers is kept.
// It can also refuse to open, or fail only after it had opened, as a helper program may.
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser.hpp"

namespace tw::testing {

struct BrowserStep {
    // The request in pieces sent as separate packets; "{redirect}" stands for the path and query
    // of the account server's redirect. No pieces: connect and send nothing.
    std::vector<std::string> pieces;
};

class ScriptedBrowser final : public Browser {
  public:
    explicit ScriptedBrowser(std::optional<std::string> ca_file = std::nullopt)
        : ca_file_(std::move(ca_file)) {}
    ~ScriptedBrowser() override { wait(); }

    // Steps before the redirect; the redirect itself is sent as a plain GET unless replaced.
    void before_redirect(std::vector<BrowserStep> steps) { before_ = std::move(steps); }
    void redirect_as(BrowserStep step) { redirect_ = std::move(step); }
    void refuse_to_open(std::string error) { refuse_ = std::move(error); }
    // Opens without following the address, then reports this as the opener's late failure.
    void fail_after_opening(std::string error) { fail_later_ = std::move(error); }

    Status open(const std::string& address, LateFailure failed_later) override;
    // The player types the address into a browser of their own: followed as an opened one is,
    // whatever the script says about opening.
    void open_by_hand(const std::string& address);
    void wait();

    std::vector<std::string> opened() const;
    std::vector<std::string> answers() const;  // of the loopback listener, in order
    std::string problem() const;               // what went wrong on the browser's side

  private:
    void run(std::string address);

    std::optional<std::string> ca_file_;
    std::vector<BrowserStep> before_;
    BrowserStep redirect_{{"GET {redirect} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}};
    std::optional<std::string> refuse_;
    std::optional<std::string> fail_later_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> answers_;
    std::string problem_;
};

}  // namespace tw::testing
