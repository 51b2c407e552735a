#pragma once
// The toasts the launcher shows in the scene: a notification server of the test's own on the
// run's session bus, whose lines ("notify <summary>|<body>|<actions>") are read as they come.
#include <string>
#include <vector>

#include "testing/child_process.hpp"

namespace e2e {

class ToastWatch {
  public:
    // Starts the server and waits until it owns the notifications name; ready() tells.
    ToastWatch();
    bool ready() const { return ready_; }

    // Waits up to `seconds` for a toast with this summary and body, since the start or the last
    // one this found; false past the time.
    bool wait_for(const std::string& summary, const std::string& body, double seconds);
    // Every line read so far, for a failure's detail.
    std::string seen() const;

  private:
    tw::testing::ChildProcess server_;
    std::vector<std::string> lines_;
    std::size_t matched_ = 0;
    bool ready_ = false;
};

}  // namespace e2e
