#include "reports/report_uploader.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "common/clock.hpp"
#include "common/thread_name.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "reports/gzip_member.hpp"
#include "reports/report_files.hpp"
#include "reports/report_json.hpp"
#include "reports/report_queue.hpp"
#include "reports/reports_state.hpp"
#include "webui/settings.hpp"

namespace tw::reports {
namespace {

constexpr std::chrono::seconds kConnectTimeout{15};
constexpr std::chrono::seconds kRequestTimeout{60};

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

bool final_answer(const Result<HttpResponse>& response) {
    if (!response) {
        return false;
    }
    const long status = response->status;
    return (status >= 200 && status <= 299) || status == 400 || status == 413;
}

void hold_back(const UploadEnv& env) {
    const auto quiet = static_cast<std::uint64_t>(env.timing.launch_quiet.count());
    while (env.keep_running()) {
        const std::uint64_t now = env.now();
        const std::uint64_t last = env.last_launch();
        const std::uint64_t since = now > last ? now - last : 0;
        if (since >= quiet && !env.launch_in_progress()) {
            return;
        }
        env.sleep(env.timing.hold_back_check);
    }
}

// Under the lock: is the entry still to be sent? Switching reports off ends the pass, a file
// that vanished (purged or trimmed) is skipped.
enum class Still { Send, Skip, EndPass };

Still still_to_send(const UploadEnv& env, const QueueEntry& entry) {
    std::lock_guard<QueueLock> lock(REPORT_QUEUE_LOCK);
    if (!env.enabled()) {
        return Still::EndPass;
    }
    return is_plain_file(entry.path) ? Still::Send : Still::Skip;
}

void settle(const UploadEnv& env, const QueueEntry& entry, const Result<HttpResponse>& response) {
    std::lock_guard<QueueLock> lock(REPORT_QUEUE_LOCK);
    std::error_code ec;
    if (final_answer(response)) {
        std::filesystem::remove(entry.path, ec);
        return;
    }
    if (!is_plain_file(entry.path)) {
        return;
    }
    Queued again = entry.content;
    again.tries = again.tries == UINT32_MAX ? again.tries : again.tries + 1;
    again.next_try = env.now() + retry_delay_secs(again.tries);
    (void)write_file_atomic(entry.path, write_queued_json(again));
}

}  // namespace

std::uint64_t retry_delay_secs(std::uint32_t failures) {
    const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 5);
    return std::min<std::uint64_t>(900ULL << doublings, 21600);
}

std::string default_user_agent() {
    return "TarnwickLauncher/" + std::string(settings::VERSION);
}

UploadEnv process_upload_env(std::function<bool()> launch_in_progress,
                             std::function<std::optional<std::string>()> session_token,
                             std::string user_agent) {
    UploadEnv env;
    env.enabled = [] { return REPORTS_ENABLED.load(); };
    env.reports_dir = [] { return REPORTS_DIR.get(); };
    env.now = [] { return now_unix_secs(); };
    env.last_launch = [] { return LAST_GAME_LAUNCH.load(); };
    env.launch_in_progress = std::move(launch_in_progress);
    env.session_token = std::move(session_token);
    env.sleep = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
    env.wait_for_wake = [](std::chrono::seconds d) { return REPORT_UPLOAD_WAKE.wait_for(d); };
    env.keep_running = [] { return true; };
    env.endpoint = std::string(settings::GAMES_ORIGIN) + std::string(settings::GAMES_API_SUFFIX) +
                   "/crash-reports";
    env.user_agent = std::move(user_agent);
    return env;
}

Result<HttpRequest> upload_request(const Report& body, const UploadEnv& env) {
    auto compressed = gzip_member(write_report_json(body));
    if (!compressed) {
        return fail(compressed.error());
    }
    HttpRequest request;
    request.method = "POST";
    request.url = env.endpoint;
    request.headers = {{"content-type", "application/json"}, {"content-encoding", "gzip"}};
    if (const auto token = env.session_token()) {
        request.headers.emplace_back("authorization", "Bearer " + *token);
    }
    request.body = std::move(*compressed);
    request.timeout = kRequestTimeout;
    request.connect_timeout = kConnectTimeout;
    request.user_agent = env.user_agent;
    return request;
}

void upload_pass(const UploadEnv& env, HttpClient& client, bool first_pass) {
    const auto dir = env.reports_dir();
    if (!env.enabled() || !dir) {
        return;
    }
    std::vector<QueueEntry> entries;
    {
        std::lock_guard<QueueLock> lock(REPORT_QUEUE_LOCK);
        entries = list_queue(*dir, env.now());
    }
    for (const auto& entry : entries) {
        if (!env.enabled()) {
            return;
        }
        if (!first_pass && env.now() < entry.content.next_try) {
            continue;
        }
        hold_back(env);
        // A report that cannot be compressed is not sent as an empty body; it stays queued.
        auto request = upload_request(entry.content.body, env);
        if (!request) {
            env.sleep(env.timing.after_entry);
            continue;
        }
        // Checked again just before sending: a report is never sent after the user switched
        // reports off, nor one the queue has already dropped.
        const Still still = still_to_send(env, entry);
        if (still == Still::EndPass) {
            return;
        }
        if (still == Still::Skip) {
            continue;
        }
        const auto response = client.send(*request);
        settle(env, entry, response);
        env.sleep(env.timing.after_entry);
    }
}

void upload_reports(const UploadEnv& env,
                    const std::function<std::shared_ptr<HttpClient>()>& make_client) {
    env.sleep(env.timing.start_wait);
    const auto client = make_client();
    if (!client) {
        return;
    }
    bool first_pass = true;
    while (env.keep_running()) {
        upload_pass(env, *client, first_pass);
        first_pass = false;
        if (!env.keep_running()) {
            return;
        }
        if (env.wait_for_wake(env.timing.idle)) {
            env.sleep(env.timing.after_wake);
        }
    }
}

void start_report_uploader(TaskRunner& tasks, std::function<bool()> launch_in_progress,
                           std::function<std::optional<std::string>()> session_token,
                           std::string user_agent) {
    auto env = process_upload_env(std::move(launch_in_progress), std::move(session_token),
                                  std::move(user_agent));
    tasks.spawn([env = std::move(env)] {
        set_current_thread_name("report-uploader");
        upload_reports(env, [] { return std::make_shared<CurlHttpClient>(); });
    });
}

}  // namespace tw::reports
