#include "download/download_files.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <numeric>

#include "common/utf8.hpp"
#include "download/file_list_check.hpp"
#include "download/file_messages.hpp"
#include "download/jobs.hpp"
#include "download/plan.hpp"
#include "download/run_state.hpp"
#include "download/unexpected_failure.hpp"

namespace tw {

namespace {

constexpr std::size_t MAX_PIECE = 64 * 1024;
constexpr std::size_t MIN_PIECE = 16 * 1024;

// The receive buffer stays in the receiving core's cache between the socket's copy into it and
// the copy out of it into the file's block: at 512 KiB both copies went to memory, and the loop
// thread spent about four times as long on them as at 64 KiB. Under a bandwidth limit smaller
// pieces keep each wait short and the pace even.
std::size_t piece_size(std::uint64_t rate) {
    if (rate == 0) {
        return MAX_PIECE;
    }
    return std::clamp<std::uint64_t>(rate / 16, MIN_PIECE, MAX_PIECE);
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drives up to `parallel` jobs from one curl multi loop on the calling thread.
class JobLoop {
  public:
    JobLoop(RunState& run, DownloadPlan& plan, std::size_t parallel)
        : run_(run), plan_(plan), parallel_(parallel) {}

    Status run() {
        for (;;) {
            while (may_start()) {
                active_.push_back(make_job(plan_.jobs[next_++]));
                active_.back()->start();
            }
            if (auto finished = harvest()) {
                if (!*finished) {
                    return end_run(finished->error());
                }
                continue;
            }
            if (active_.empty()) {
                return {};
            }
            // Every wait of the run ends here at least once per PAUSE_POLL, so a pause ends
            // the run even while a server sends nothing.
            if (run_.paused()) {
                return end_run("paused");
            }
            int running = 0;
            curl_multi_perform(run_.multi, &running);
            drain_messages();
            const auto now = run_.clock.now();
            for (auto& job : active_) {
                if (job->state() == Job::State::Running) {
                    job->tick(now);
                }
            }
            if (auto finished = harvest()) {
                if (!*finished) {
                    return end_run(finished->error());
                }
                continue;
            }
            if (may_start()) {
                continue;  // a transfer has ended: the next one starts before anything waits
            }
            wait(now);
        }
    }

  private:
    // A job whose transfers are over gives its slot to the next while its hash finishes; as many
    // again may be settling at once, so a slow hash pool holds the transfers back in the end.
    bool may_start() const {
        if (next_ >= plan_.jobs.size() || active_.size() >= 2 * parallel_) {
            return false;
        }
        auto transferring = std::count_if(active_.begin(), active_.end(),
                                          [](const auto& job) { return !job->settling(); });
        return static_cast<std::size_t>(transferring) < parallel_;
    }

    std::unique_ptr<Job> make_job(const DownloadJob& job) {
        switch (job.kind) {
            case DownloadJob::Kind::WholeFile:
                return make_whole_file_job(run_, plan_.whole[job.file]);
            case DownloadJob::Kind::Chunk:
                return make_chunk_job(run_, plan_.chunked[job.file], job.chunk);
            case DownloadJob::Kind::VerifyFile:
                break;
        }
        return make_verify_job(run_, plan_.chunked[job.file]);
    }

    // Takes finished jobs out: the first failure as an error, success when one succeeded,
    // nothing when all still run.
    std::optional<Status> harvest() {
        bool any = false;
        for (auto it = active_.begin(); it != active_.end();) {
            if ((*it)->state() == Job::State::Failed) {
                return Status(fail((*it)->error()));
            }
            if ((*it)->state() == Job::State::Succeeded) {
                it = active_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any ? std::optional<Status>(Status()) : std::nullopt;
    }

    void drain_messages() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(run_.multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Job* job = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
            const CURLcode code = message->data.result;
            if (job != nullptr) {
                job->transfer_done(code);  // may free the handle `message` points to
            }
        }
    }

    void wait(EngineClock::time_point now) {
        auto deadline = now + PAUSE_POLL;
        bool receiving = false;
        bool hashing = false;
        for (const auto& job : active_) {
            if (auto at = job->deadline()) {
                deadline = std::min(deadline, *at);
            }
            receiving = receiving || job->receiving();
            hashing = hashing || job->hashing();
        }
        if (!receiving && !hashing && run_.clock.skip_to(deadline)) {
            return;
        }
        long curl_ms = -1;
        curl_multi_timeout(run_.multi, &curl_ms);
        auto until = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        long ms = static_cast<long>(std::max<std::int64_t>(until, 0));
        if (curl_ms >= 0) {
            ms = std::min(ms, curl_ms);
        }
        if (ms > 0) {
            curl_multi_poll(run_.multi, nullptr, 0, static_cast<int>(ms), nullptr);
        }
    }

    Status end_run(const std::string& text) {
        for (auto& job : active_) {
            job->drop();
        }
        active_.clear();
        return fail(text);
    }

    RunState& run_;
    DownloadPlan& plan_;
    std::size_t parallel_;
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<Job>> active_;
};

// The multi handle and the wake-up of the loop from the hash pool, for one run.
class MultiHandle {
  public:
    explicit MultiHandle(RunState& run) : run_(run) {
        run_.multi = curl_multi_init();
        CURLM* multi = run_.multi;
        run_.waker = std::make_shared<LoopWaker>([multi] { curl_multi_wakeup(multi); });
    }
    ~MultiHandle() {
        // Hashes still running may hold the waker; it must be dead before the multi handle goes.
        run_.waker->disarm();
        curl_multi_cleanup(run_.multi);
        run_.multi = nullptr;
    }

  private:
    RunState& run_;
};

}  // namespace

RunState::RunState(const DownloadSource& source_, std::atomic<bool>& pause_,
                   const RunServices& services_, const ProgressTarget& progress_,
                   std::uint64_t rate, std::uint64_t total_)
    : source(source_),
      pause(pause_),
      services(services_),
      progress(progress_),
      clock(services_.clock != nullptr ? *services_.clock : system_engine_clock()),
      start(clock.now()),
      bucket(static_cast<double>(rate), start),
      total(total_),
      last_emit(start),
      buffer_size(piece_size(rate)) {}

std::chrono::nanoseconds RunState::progress_step(std::uint64_t n) {
    done += n;
    fetched += n;
    const auto now = clock.now();
    auto wait = bucket.take_tokens(n, now);
    if (now - last_emit > PROGRESS_INTERVAL) {
        last_emit = now;
        double seconds = std::max(std::chrono::duration<double>(now - start).count(), 0.001);
        try {
            emit_download_progress(progress, done, total, static_cast<double>(fetched) / seconds);
        } catch (...) {
            // A window that cannot take the event does not stop the download.
        }
    }
    return wait;
}

namespace {

Status run_download(const FolderHandle* given, const std::vector<TargetFile>& files,
                    const std::filesystem::path& folder, const DownloadSource& source,
                    std::atomic<bool>& pause, const RunServices& services,
                    const ProgressTarget& progress, std::uint64_t rate,
                    const EngineSettings& settings) {
    if (auto listed = check_download_list(files); !listed) {
        return listed;
    }
    init_curl_once();
    const std::uint64_t total =
        std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                        [](std::uint64_t sum, const TargetFile& f) { return sum + f.file.size; });
    RunState run(source, pause, services, progress, rate, total);
    MultiHandle multi(run);
    if (run.multi == nullptr) {
        return fail("download failed: the transfer engine could not be started");
    }
    auto root = given != nullptr ? given->child(".", false) : FolderHandle::open(folder);
    if (!root) {
        return fail(could_not("open", folder, root.error()));
    }
    run.root = std::move(*root);
    run.root_path = folder;

    auto plan = plan_download(files, settings, run.root, folder);
    if (!plan) {
        return fail(plan.error());
    }
    run.done += plan->present;

    Status result = JobLoop(run, *plan, std::max<std::uint64_t>(settings.parallel_jobs, 1)).run();
    for (const auto& file : plan->chunked) {
        if (!file.restart) {
            continue;
        }
        if (auto part = file.spot.folder->entry_size(file.spot.part_name());
            part && part->has_value()) {
            delete_partial(file);
        }
    }
    return result;
}

}  // namespace

Status download_files(const std::vector<TargetFile>& files, const std::filesystem::path& folder,
                      const DownloadSource& source, std::atomic<bool>& pause,
                      const RunServices& services, const ProgressTarget& progress,
                      std::uint64_t rate, const EngineSettings& settings) {
    try {
        return run_download(nullptr, files, folder, source, pause, services, progress, rate,
                            settings);
    } catch (...) {
        return fail(unexpected_failure_text());
    }
}

Status download_files_in(const FolderHandle& root, const std::vector<TargetFile>& files,
                         const std::filesystem::path& folder, const DownloadSource& source,
                         std::atomic<bool>& pause, const RunServices& services,
                         const ProgressTarget& progress, std::uint64_t rate,
                         const EngineSettings& settings) {
    try {
        return run_download(&root, files, folder, source, pause, services, progress, rate,
                            settings);
    } catch (...) {
        return fail(unexpected_failure_text());
    }
}

}  // namespace tw
