#pragma once
// The short-lived listener that receives the browser's redirect after the account server's
// sign-in page.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/task_runner.hpp"

namespace tw {

struct LoopbackTiming {
    std::chrono::milliseconds sign_in_timeout{300'000};  // how long the redirect may take
    std::chrono::milliseconds poll{100};                 // between looks for a connection
    std::chrono::milliseconds io_timeout{1'500};         // reading one request, writing one answer
    std::size_t read_max = 4096;                         // bytes of one request that are looked at
};

// The redirect that carried the expected state: its raw query and the open connection, which
// gets its answer page once the sign-in has ended one way or the other.
struct AcceptedRedirect {
    std::string query;
    std::unique_ptr<LoopbackConnection> connection;
};

inline constexpr std::string_view SIGN_IN_TIMED_OUT = "Sign-in timed out. Try again.";

using RedirectDone = std::function<void(Result<AcceptedRedirect>)>;

// Asks a redirect wait to give up with a failure, from any thread, before or while it waits; the
// first request counts, and one that comes after the wait has ended changes nothing.
class RedirectStop {
  public:
    void request(std::string why);
    std::optional<std::string> requested() const;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> why_;
};

// Serves connections until one asks for /callback with the expected state, the time is up, or
// `stop` is requested (seen at the next look), then calls `done` once. The wait holds no thread:
// every `poll` it looks for a connection without waiting, on the task threads; a connection's
// request is read on the blocking pool (it may take up to the io time-out). Owns the listener and
// closes it on every way out.
void serve_loopback_redirect(TaskRunner& tasks, std::unique_ptr<LoopbackListener> listener,
                             std::string expected_state, LoopbackTiming timing, RedirectDone done,
                             std::shared_ptr<const RedirectStop> stop = nullptr);

// The second word of the request's first line (empty when there is none).
std::string request_target(std::string_view request);

// Writes the page as the redirect's answer and closes the connection; failures are ignored.
void answer_redirect(AcceptedRedirect& redirect, std::string_view page,
                     const LoopbackTiming& timing = {});

}  // namespace tw
