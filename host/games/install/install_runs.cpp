/*
 * Gives the install commands their ways of running and waiting. Long work gets a named thread that
 * answers through the reply, and a wait for another job sets its pause flag and then looks again
 * by timer. Hashing is different: it blocks its caller until a hash thread has finished.
 */
#include "games/install/install_runs.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>

#include "download/sha256_file.hpp"

namespace tw {

RunServices run_services(const InstallServices& services) {
    // The token is asked for at each call, not stored. The function holds a reference to the games
    // state, which must outlive the download run.
    RunServices out{services.tasks, [&games = services.games] { return games.token(); }};
    out.token_policy = services.token_policy;
    out.clock = services.clock;
    return out;
}

std::uint64_t rate_of(std::optional<std::uint64_t> limit_kbps) {
    if (!limit_kbps || *limit_kbps == 0) {
        return 0;
    }
    // Capped before multiplying, so a huge limit cannot overflow: 500 gives 512,000 bytes per
    // second, and the highest result is 10,240,000,000.
    return std::min(*limit_kbps, MAX_LIMIT_KBPS) * 1024;
}

void answer_from_long_run(TaskRunner& tasks, std::string name, Reply reply,
                          std::function<Answer()> work) {
    auto started = tasks.spawn_long(std::move(name), [reply, work = std::move(work)] {
        try {
            reply(work());
        } catch (const std::exception& e) {
            reply(fail(std::string("the operation failed: ") + e.what()));
        } catch (...) {
            reply(fail(std::string("the operation failed")));
        }
    });
    // The thread's function took a copy of the reply, so this one is still there to answer with.
    if (!started) {
        reply(fail(std::move(started.error())));
    }
}

namespace {

// Shared by the timers of one wait. The services are held by reference and must outlive the last
// timer.
struct Wait {
    const InstallServices& services;
    std::string key;
    int tries;
    std::chrono::milliseconds poll;
    std::function<void(bool)> then;
    int looks = 0;
};

void look(const std::shared_ptr<Wait>& wait) {
    if (!wait->services.games.job_flag(wait->key)) {
        wait->then(true);
        return;
    }
    // With 3 tries, the looks come at 0, 1 and 2 polls, and `then(false)` at 3 polls without
    // another look.
    if (++wait->looks >= wait->tries) {
        wait->services.tasks.spawn_after(wait->poll, [wait] { wait->then(false); });
        return;
    }
    wait->services.tasks.spawn_after(wait->poll, [wait] { look(wait); });
}

}  // namespace

void pause_and_wait(const InstallServices& services, std::string key, int tries,
                    std::chrono::milliseconds poll, std::function<void(bool)> then) {
    // The flag is set before the first look, or the job would have no reason to stop.
    services.games.pause_job(key);
    look(std::make_shared<Wait>(Wait{services, std::move(key), tries, poll, std::move(then)}));
}

Result<std::string> hash_open_file_waiting(TaskRunner& tasks, FileHandle file,
                                           const std::filesystem::path& shown, PauseFlag pause) {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto future = promise->get_future();
    // The shared pointers keep the file and the promise alive for as long as the task exists.
    auto open = std::make_shared<FileHandle>(std::move(file));
    tasks.spawn_hash([promise, open, shown, pause] {
        // Each outcome sets the promise, since the caller is blocked on its future.
        try {
            promise->set_value(sha256_open_file(
                *open, shown, [&pause] { return pause->load(); }, nullptr));
        } catch (const std::exception& e) {
            promise->set_value(fail(std::string("the hash task failed: ") + e.what()));
        } catch (...) {
            promise->set_value(fail(std::string("the hash task failed")));
        }
    });
    return future.get();
}

}  // namespace tw
