#pragma once
// The long-lived uploader that sends queued reports to the games server, oldest first, as gzip
// JSON; deletes what the server took or refused for good, reschedules the rest with a growing
// delay, and stays quiet while a game is being started and for a minute after a launch began.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.hpp"
#include "platform/task_runner.hpp"
#include "reports/report.hpp"

namespace tw::reports {

struct UploadTiming {
    std::chrono::seconds start_wait{45};
    std::chrono::seconds launch_quiet{60};
    std::chrono::seconds hold_back_check{20};
    std::chrono::seconds after_entry{2};
    std::chrono::seconds idle{900};
    std::chrono::seconds after_wake{10};
};

// Everything the uploader reads or waits on, so tests can drive it with their own clock. It
// never sleeps: each pause is a timer after which the next step runs.
struct UploadEnv {
    std::function<bool()> enabled;
    std::function<std::optional<std::filesystem::path>()> reports_dir;
    std::function<std::uint64_t()> now;
    std::function<std::uint64_t()> last_launch;
    std::function<bool()> launch_in_progress;
    std::function<std::optional<std::string>()> session_token;
    // Runs `next` once `delay` has passed, where a blocking request may run.
    std::function<void(std::chrono::seconds delay, std::function<void()> next)> after;
    // Runs `next` once: with true at the next wake, with false once `longest` has passed.
    std::function<void(std::chrono::seconds longest, std::function<void(bool woken)> next)>
        wait_for_wake;
    // The process's uploader never stops; tests end the loop through this.
    std::function<bool()> keep_running;
    std::string endpoint;
    std::string user_agent;
    UploadTiming timing;
};

using HttpClientFactory = std::function<std::shared_ptr<HttpClient>()>;

// The process's state and clock, with its pauses on the runner's timers and its steps on the
// blocking pool; the games' starting set and session token through the two callbacks (each read
// once per look).
UploadEnv process_upload_env(TaskRunner& tasks, std::function<bool()> launch_in_progress,
                             std::function<std::optional<std::string>()> session_token,
                             std::string user_agent);

// min(900 * 2^min(n - 1, 5), 21600) seconds after the n-th failure.
std::uint64_t retry_delay_secs(std::uint32_t failures);

// The request that sends one report.
Result<HttpRequest> upload_request(const Report& body, const UploadEnv& env);

// One pass over the queue, step by step; `done` runs once the pass has ended.
void upload_pass(std::shared_ptr<const UploadEnv> env, std::shared_ptr<HttpClient> client,
                 bool first_pass, std::function<void()> done);

// The uploader's life: waits, builds the client (ends when that fails), then passes for ever,
// waiting between passes for a wake or the idle time.
void upload_reports(std::shared_ptr<const UploadEnv> env, HttpClientFactory make_client);

// "TarnwickLauncher/" and the launcher's version.
std::string default_user_agent();

// Changes the process's uploader before it starts: test builds give it their own clock and
// pauses, so a report goes out without the real waits.
using UploadEnvAdjust = std::function<void(UploadEnv&)>;

// Starts the uploader over the runner's timers; it holds no thread while it waits.
void start_report_uploader(TaskRunner& tasks, HttpClientFactory make_client,
                           std::function<bool()> launch_in_progress,
                           std::function<std::optional<std::string>()> session_token,
                           std::string user_agent = default_user_agent(),
                           const UploadEnvAdjust& adjust = {});

}  // namespace tw::reports
