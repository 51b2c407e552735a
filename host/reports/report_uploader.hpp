#pragma once
// The long-lived task that sends queued reports to the games server, oldest first, as gzip JSON;
// deletes what the server took or refused for good, reschedules the rest with a growing delay,
// and stays quiet while a game is being started and for a minute after a launch began.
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

// Everything the uploader reads or waits on, so tests can drive it with their own clock.
struct UploadEnv {
    std::function<bool()> enabled;
    std::function<std::optional<std::filesystem::path>()> reports_dir;
    std::function<std::uint64_t()> now;
    std::function<std::uint64_t()> last_launch;
    std::function<bool()> launch_in_progress;
    std::function<std::optional<std::string>()> session_token;
    std::function<void(std::chrono::seconds)> sleep;
    // True when a wake ended the wait.
    std::function<bool(std::chrono::seconds)> wait_for_wake;
    // The process's uploader never stops; tests end the loop through this.
    std::function<bool()> keep_running;
    std::string endpoint;
    std::string user_agent;
    UploadTiming timing;
};

// The process's state and clock; the games' starting set and session token through the two
// callbacks (each read once per look).
UploadEnv process_upload_env(std::function<bool()> launch_in_progress,
                             std::function<std::optional<std::string>()> session_token,
                             std::string user_agent);

// min(900 * 2^min(n - 1, 5), 21600) seconds after the n-th failure.
std::uint64_t retry_delay_secs(std::uint32_t failures);

// The request that sends one report.
Result<HttpRequest> upload_request(const Report& body, const UploadEnv& env);

// One pass over the queue.
void upload_pass(const UploadEnv& env, HttpClient& client, bool first_pass);

// The task body: waits, builds the client (ends when that fails), then passes for ever.
void upload_reports(const UploadEnv& env,
                    const std::function<std::shared_ptr<HttpClient>()>& make_client);

// "TarnwickLauncher/" and the launcher's version.
std::string default_user_agent();

// Starts the uploader on the task runner; it holds one task thread for the process's life.
void start_report_uploader(TaskRunner& tasks, std::function<bool()> launch_in_progress,
                           std::function<std::optional<std::string>()> session_token,
                           std::string user_agent = default_user_agent());

}  // namespace tw::reports
