/*
 * Sends the queued reports one at a time, in passes that repeat while the process runs.
 * start_report_uploader builds the environment, upload_reports waits and makes the client, and
 * pass_and_wait alternates a pass with a wait. A Pass lists the queue once, then goes from next
 * through hold_back to send, and settle deletes or reschedules the file. REPORT_QUEUE_LOCK is held
 * only while files are looked at or changed, not during the request, so an entry is checked again
 * before and after sending.
 */
#include "reports/report_uploader.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/clock.hpp"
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

// Looks at the path itself, so a link, a directory, a missing file or a failed lookup all count as
// not plain.
bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

bool final_answer(const Result<HttpResponse>& response) {
    if (!response) {
        return false;
    }
    const long status = response->status;
    // 400 and 413 are final because the same body would be refused again. Other answers, such as
    // 401 or 503, and a request that got no answer leave the report for a later try.
    return (status >= 200 && status <= 299) || status == 400 || status == 413;
}

// A launch began less than the quiet time ago, or a game is being started.
bool held_back(const UploadEnv& env) {
    const auto quiet = static_cast<std::uint64_t>(env.timing.launch_quiet.count());
    const std::uint64_t now = env.now();
    const std::uint64_t last = env.last_launch();
    // A launch time ahead of the clock counts as a launch just now. With a quiet time of 60 and a
    // launch at 1000, sending is held back at 1059 and free from 1060, unless a game is being
    // started.
    const std::uint64_t since = now > last ? now - last : 0;
    return since < quiet || env.launch_in_progress();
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
    // The file may have been purged or trimmed while the request ran; writing it again would bring
    // back a report that was meant to be gone.
    if (!is_plain_file(entry.path)) {
        return;
    }
    Queued again = entry.content;
    // Stops at the largest value instead of wrapping to 0, which would start again with the
    // shortest delay.
    again.tries = again.tries == UINT32_MAX ? again.tries : again.tries + 1;
    // Uses the count that includes this failure, so the first one sets next_try 900 seconds ahead.
    again.next_try = env.now() + retry_delay_secs(again.tries);
    (void)write_file_atomic(entry.path, write_queued_json(again));
}

// One pass, as a chain of steps: each pause is a timer after which the next step runs.
class Pass : public std::enable_shared_from_this<Pass> {
  public:
    Pass(std::shared_ptr<const UploadEnv> env, std::shared_ptr<HttpClient> client, bool first,
         std::function<void()> done)
        : env_(std::move(env)), client_(std::move(client)), first_(first), done_(std::move(done)) {}

    void begin() {
        const auto dir = env_->reports_dir();
        if (!env_->enabled() || !dir) {
            return end();
        }
        {
            std::lock_guard<QueueLock> lock(REPORT_QUEUE_LOCK);
            // A snapshot: reports queued after this point wait for the next pass, and files
            // removed later are caught by still_to_send.
            entries_ = list_queue(*dir, env_->now());
        }
        next();
    }

  private:
    // The next entry that is due; the pass ends when none is left or reports were switched off.
    void next() {
        for (; index_ < entries_.size(); ++index_) {
            if (!env_->enabled()) {
                return end();
            }
            // The first pass ignores next_try, so each listed report gets a try soon after the
            // start even if an earlier run had put it off for hours.
            if (first_ || env_->now() >= entries_[index_].content.next_try) {
                return hold_back();
            }
        }
        end();
    }

    void hold_back() {
        // Looks again after each hold_back_check until the launch is over. Once keep_running is
        // false nothing is held back, so the pass can reach its end.
        if (env_->keep_running() && held_back(*env_)) {
            return env_->after(env_->timing.hold_back_check,
                               [self = shared_from_this()] { self->hold_back(); });
        }
        send();
    }

    void send() {
        // The reference stays valid through the whole step because entries_ is not changed after
        // begin has filled it.
        const QueueEntry& entry = entries_[index_];
        // A report that cannot be compressed is not sent as an empty body; it stays queued.
        auto request = upload_request(entry.content.body, *env_);
        // The file is left as it is, without another counted try, so the next pass takes it up
        // again unless its next_try is still ahead.
        if (!request) {
            return pause_then_next();
        }
        // Checked again just before sending: a report is never sent after the user switched
        // reports off, nor one the queue has already dropped.
        const Still still = still_to_send(*env_, entry);
        if (still == Still::EndPass) {
            return end();
        }
        if (still == Still::Skip) {
            // Nothing was sent, so the next entry follows without the pause.
            ++index_;
            return next();
        }
        const auto response = client_->send(*request);
        settle(*env_, entry, response);
        pause_then_next();
    }

    void pause_then_next() {
        // Moves on before the timer is set, so that next starts at the following entry and does
        // not send this one twice.
        ++index_;
        env_->after(env_->timing.after_entry, [self = shared_from_this()] { self->next(); });
    }

    void end() {
        // Empties done_ before calling it, so it runs at most once and the pass gives up what the
        // callback had captured.
        if (auto done = std::exchange(done_, nullptr)) {
            done();
        }
    }

    std::shared_ptr<const UploadEnv> env_;
    std::shared_ptr<HttpClient> client_;
    bool first_;
    std::function<void()> done_;
    std::vector<QueueEntry> entries_;
    std::size_t index_ = 0;
};

// A pass, then the wait for a wake or the idle time, then the next pass, for ever.
void pass_and_wait(std::shared_ptr<const UploadEnv> env, std::shared_ptr<HttpClient> client,
                   bool first_pass) {
    // The loop is a chain of callbacks, not a running thread. When keep_running is false no
    // further wait is set up, and the chain ends there.
    upload_pass(env, client, first_pass, [env, client] {
        if (!env->keep_running()) {
            return;
        }
        env->wait_for_wake(env->timing.idle, [env, client](bool woken) {
            if (!woken) {
                return pass_and_wait(env, client, false);
            }
            // Reports queued during this pause after the wake are still listed by the pass that
            // follows it.
            env->after(env->timing.after_wake,
                       [env, client] { pass_and_wait(env, client, false); });
        });
    });
}

}  // namespace

std::uint64_t retry_delay_secs(std::uint32_t failures) {
    // Failures 1 to 5 give 900, 1800, 3600, 7200 and 14400 seconds; the sixth would give 28800 and
    // is capped at 21600, as are later ones. Limiting the doublings to 5 also keeps the shift in
    // range for large counts, and 0 is treated like 1.
    const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 5);
    return std::min<std::uint64_t>(900ULL << doublings, 21600);
}

std::string default_user_agent() {
    return "TarnwickLauncher/" + std::string(settings::VERSION);
}

UploadEnv process_upload_env(TaskRunner& tasks, std::function<bool()> launch_in_progress,
                             std::function<std::optional<std::string>()> session_token,
                             std::string user_agent) {
    UploadEnv env;
    env.enabled = [] { return REPORTS_ENABLED.load(); };
    env.reports_dir = [] { return REPORTS_DIR.get(); };
    env.now = [] { return now_unix_secs(); };
    env.last_launch = [] { return LAST_GAME_LAUNCH.load(); };
    env.launch_in_progress = std::move(launch_in_progress);
    env.session_token = std::move(session_token);
    // The steps read and write queue files and send a request: bounded blocking work.
    env.after = [&tasks](std::chrono::seconds delay, std::function<void()> next) {
        tasks.spawn_after(delay, [&tasks, next = std::move(next)] { tasks.spawn_blocking(next); });
    };
    env.wait_for_wake = [&tasks](std::chrono::seconds longest, std::function<void(bool)> next) {
        // The wake and the timer both hold a copy of finish and share this flag. Whichever comes
        // first sets it and runs next; the other finds it set and returns false, so a single wait
        // cannot start two passes.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto finish = [&tasks, ended, next = std::move(next)](bool woken) {
            if (ended->exchange(true)) {
                return false;
            }
            tasks.spawn_blocking([next, woken] { next(woken); });
            return true;
        };
        REPORT_UPLOAD_WAKE.when_woken([finish] { return finish(true); });
        tasks.spawn_after(longest, [finish] { finish(false); });
    };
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
    // Read for each request, so a changed token is picked up at the next report. Without a token
    // the report goes out with no authorization header.
    if (const auto token = env.session_token()) {
        request.headers.emplace_back("authorization", "Bearer " + *token);
    }
    request.body = std::move(*compressed);
    request.timeout = kRequestTimeout;
    request.connect_timeout = kConnectTimeout;
    request.user_agent = env.user_agent;
    return request;
}

void upload_pass(std::shared_ptr<const UploadEnv> env, std::shared_ptr<HttpClient> client,
                 bool first_pass, std::function<void()> done) {
    // The pointer made here lasts only until begin returns. After that the timer callbacks keep
    // the pass alive through their copy of self, which is why it must be created as a shared_ptr.
    std::make_shared<Pass>(std::move(env), std::move(client), first_pass, std::move(done))->begin();
}

void upload_reports(std::shared_ptr<const UploadEnv> env, HttpClientFactory make_client) {
    // A second pointer is needed because env is moved into the callback within the same call, and
    // the order in which the arguments are evaluated is not fixed.
    auto waited = env;
    waited->after(waited->timing.start_wait,
                  [env = std::move(env), make_client = std::move(make_client)] {
                      auto client = make_client();
                      if (!client) {
                          // No timer is set after this, so without a client the uploader ends and
                          // reports stay in the queue.
                          return;
                      }
                      pass_and_wait(env, std::move(client), true);
                  });
}

void start_report_uploader(TaskRunner& tasks, HttpClientFactory make_client,
                           std::function<bool()> launch_in_progress,
                           std::function<std::optional<std::string>()> session_token,
                           std::string user_agent, const UploadEnvAdjust& adjust) {
    UploadEnv env = process_upload_env(tasks, std::move(launch_in_progress),
                                       std::move(session_token), std::move(user_agent));
    // The last point at which the environment can change: below it becomes const and is shared by
    // the steps.
    if (adjust) {
        adjust(env);
    }
    upload_reports(std::make_shared<const UploadEnv>(std::move(env)), std::move(make_client));
}

}  // namespace tw::reports
