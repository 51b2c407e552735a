#include "download/download_files.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include "common/utf8.hpp"
#include "download/file_list_check.hpp"
#include "download/file_messages.hpp"
#include "download/jobs.hpp"
#include "download/plan.hpp"
#include "download/run_state.hpp"
#include "download/unexpected_failure.hpp"

namespace tw {

namespace {

// As many loops as job slots, each on a thread of its own: on a busy machine one loop that waits
// for a core holds every transfer back, and with the cores taken by other work four loops
// received a build about a quarter faster than one (the download bench pinned to four busy
// cores).
constexpr std::size_t RECEIVE_LOOPS = 4;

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

// How the run's loops share its work: the plan's jobs in order, whichever loop is free first,
// and the run's end, which the first failure sets for all of them.
class Crew {
  public:
    Crew(DownloadPlan& plan, LoopWaker& waker) : plan_(plan), waker_(waker) {}

    bool has_next() const { return next_.load() < plan_.jobs.size(); }
    std::optional<DownloadJob> take() {
        const std::size_t at = next_.fetch_add(1);
        if (at >= plan_.jobs.size()) {
            return std::nullopt;
        }
        return plan_.jobs[at];
    }

    // The first text wins; every loop is woken to end too.
    void end(std::string text) noexcept {
        {
            std::lock_guard lock(mutex_);
            if (!error_) {
                error_ = std::move(text);
            }
        }
        ended_ = true;
        waker_.wake();
    }
    bool ended() const { return ended_.load(); }
    Status outcome() const {
        std::lock_guard lock(mutex_);
        return error_ ? Status(fail(*error_)) : Status();
    }

  private:
    DownloadPlan& plan_;
    LoopWaker& waker_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::optional<std::string> error_;
};

// Drives up to `parallel` jobs from one curl multi loop on the calling thread, taking them from
// the crew until none is left or the run ends.
class JobLoop {
  public:
    JobLoop(RunState& run, DownloadPlan& plan, Crew& crew, CURLM* multi, std::size_t parallel)
        : run_(run), plan_(plan), crew_(crew), multi_(multi), parallel_(parallel) {}

    void run() {
        for (;;) {
            if (crew_.ended()) {
                return drop_all();
            }
            start_jobs();
            if (auto finished = harvest()) {
                if (!*finished) {
                    return end_run(finished->error());
                }
                continue;
            }
            if (active_.empty()) {
                return;  // the crew's jobs are all taken
            }
            // Every wait of the run ends here at least once per PAUSE_POLL, so a pause ends
            // the run even while a server sends nothing.
            if (run_.paused()) {
                return end_run("paused");
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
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
    void start_jobs() {
        while (may_start()) {
            auto job = crew_.take();
            if (!job) {
                return;
            }
            active_.push_back(make_job(*job));
            active_.back()->start();
        }
    }

    // A job whose transfers are over gives its slot to the next while its hash finishes; as many
    // again may be settling at once, so a slow hash pool holds the transfers back in the end.
    bool may_start() const {
        if (!crew_.has_next() || active_.size() >= 2 * parallel_) {
            return false;
        }
        auto transferring = std::count_if(active_.begin(), active_.end(),
                                          [](const auto& job) { return !job->settling(); });
        return static_cast<std::size_t>(transferring) < parallel_;
    }

    std::unique_ptr<Job> make_job(const DownloadJob& job) {
        switch (job.kind) {
            case DownloadJob::Kind::WholeFile:
                return make_whole_file_job(run_, multi_, plan_.whole[job.file]);
            case DownloadJob::Kind::Chunk:
                return make_chunk_job(run_, multi_, plan_.chunked[job.file], job.chunk);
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
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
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

    // A clock that jumps over idle waits (the tests') does so for each loop on its own: the
    // loops share only the bucket, whose waits a jump pays off for all of them alike.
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
        curl_multi_timeout(multi_, &curl_ms);
        auto until = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        long ms = static_cast<long>(std::max<std::int64_t>(until, 0));
        if (curl_ms >= 0) {
            ms = std::min(ms, curl_ms);
        }
        if (ms > 0) {
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(ms), nullptr);
        }
    }

    void drop_all() {
        for (auto& job : active_) {
            job->drop();
        }
        active_.clear();
    }

    void end_run(const std::string& text) {
        drop_all();
        crew_.end(text);
    }

    RunState& run_;
    DownloadPlan& plan_;
    Crew& crew_;
    CURLM* multi_;
    std::size_t parallel_;
    std::vector<std::unique_ptr<Job>> active_;
};

// The loops' multi handles, and the wake-up of every loop from the hash pool or another loop.
class MultiHandles {
  public:
    MultiHandles(RunState& run, std::size_t count) : run_(run) {
        for (std::size_t i = 0; i < count; ++i) {
            if (CURLM* multi = curl_multi_init()) {
                multis_.push_back(multi);
            }
        }
        run_.waker = std::make_shared<LoopWaker>([multis = multis_] {
            for (CURLM* multi : multis) {
                curl_multi_wakeup(multi);
            }
        });
        complete_ = multis_.size() == count;
    }
    ~MultiHandles() {
        // Hashes still running may hold the waker; it must be dead before the multi handles go.
        run_.waker->disarm();
        for (CURLM* multi : multis_) {
            curl_multi_cleanup(multi);
        }
    }
    MultiHandles(const MultiHandles&) = delete;
    MultiHandles& operator=(const MultiHandles&) = delete;

    bool complete() const { return complete_; }
    CURLM* operator[](std::size_t i) const { return multis_[i]; }

  private:
    RunState& run_;
    std::vector<CURLM*> multis_;
    bool complete_ = false;
};

// A loop ends the run with the system's text for anything thrown inside it, as the run would.
void run_loop(JobLoop loop, Crew& crew) noexcept {
    try {
        loop.run();
    } catch (...) {
        std::string text;
        try {
            text = unexpected_failure_text();
        } catch (...) {
            // Not even the text could be made; the run still ends.
        }
        crew.end(std::move(text));
    }
}

// Each loop runs on a thread of its own but the first, which runs on the run's thread; returns
// once all have ended.
void run_loops(RunState& run, DownloadPlan& plan, Crew& crew, const MultiHandles& multis,
               std::size_t parallel, std::size_t loops) {
    std::vector<std::size_t> shares(loops, parallel / loops);
    for (std::size_t i = 0; i < parallel % loops; ++i) {
        ++shares[i];
    }
    std::vector<std::jthread> threads;
    threads.reserve(loops);
    for (std::size_t i = 1; i < loops; ++i) {
        try {
            threads.emplace_back([&run, &plan, &crew, multi = multis[i], share = shares[i]] {
                run_loop(JobLoop(run, plan, crew, multi, share), crew);
            });
        } catch (const std::system_error&) {
            shares[0] += shares[i];  // no thread for it: the first loop takes its jobs on
        }
    }
    run_loop(JobLoop(run, plan, crew, multis[0], shares[0]), crew);
}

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
    // One loop at a time decides and sends, reading the clock once it holds the turn, so the
    // spacing holds across loops and "done" never goes back from one event to the next.
    std::lock_guard lock(emit_mutex);
    const auto at = clock.now();
    if (at - last_emit > PROGRESS_INTERVAL) {
        last_emit = at;
        double seconds = std::max(std::chrono::duration<double>(at - start).count(), 0.001);
        try {
            emit_download_progress(progress, done.load(), total,
                                   static_cast<double>(fetched.load()) / seconds);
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
    const std::size_t parallel = std::max<std::uint64_t>(settings.parallel_jobs, 1);
    const std::size_t loops = std::min(parallel, RECEIVE_LOOPS);
    MultiHandles multis(run, loops);
    if (!multis.complete()) {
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

    Crew crew(*plan, *run.waker);
    run_loops(run, *plan, crew, multis, parallel, loops);
    Status result = crew.outcome();
    for (auto& file : plan->chunked) {
        file.hash.reset();  // stops what a run that ended left reading
    }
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
