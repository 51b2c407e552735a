#pragma once
// What the game side of the host knows for one run of the program. Created once at start and
// shared by every game command, the launch and its exit watchers, the self-update and the
// reports uploader. Each field has its own lock; where two are needed, `jobs` comes first.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/game_action.hpp"
#include "games/installs.hpp"

namespace tw {

// Shared between a running operation and Games.jobs: the operation polls it, game_pause sets it.
using PauseFlag = std::shared_ptr<std::atomic<bool>>;

// What a running job does to the game's files; the self-update reads it to hold off while a job
// changes an install folder.
enum class JobKind : std::uint8_t { Install, Stage, Move, Uninstall, Discard, Apply };

inline constexpr std::string_view STAGE_JOB_SUFFIX = "#stage";
inline constexpr std::string_view kStageRunning = "Pre-release content is already downloading.";
inline constexpr std::string_view UNSENDABLE_TOKEN_TEXT =
    "The session token holds a line break or another control character, so it was not kept.";

// The key of a game's pre-release download in Games.jobs.
inline std::string stage_job_key(std::string_view game) {
    return std::string(game) + std::string(STAGE_JOB_SUFFIX);
}

struct RunningJob {
    std::string key;
    JobKind kind = JobKind::Install;
};

// An install that has started but is not recorded in installs.json yet.
struct PendingInstall {
    std::filesystem::path dir;
    std::vector<std::string> paths;  // the relative paths of the build's file list, in list order
};

class Games;

// The entry of one running operation in Games.jobs; the entry goes when the lease ends.
class JobLease {
  public:
    JobLease() = default;
    JobLease(Games* games, std::string key, PauseFlag flag)
        : games_(games), key_(std::move(key)), flag_(std::move(flag)) {}
    JobLease(JobLease&& other) noexcept { *this = std::move(other); }
    JobLease& operator=(JobLease&& other) noexcept;
    JobLease(const JobLease&) = delete;
    JobLease& operator=(const JobLease&) = delete;
    ~JobLease() { release(); }

    const PauseFlag& flag() const { return flag_; }
    const std::string& key() const { return key_; }
    void release();

  private:
    Games* games_ = nullptr;
    std::string key_;
    PauseFlag flag_;
};

// The starting mark of one launch; the id leaves Games.starting when the mark goes, whichever way
// the launch ends.
class ReleaseStarting {
  public:
    ReleaseStarting() = default;
    ReleaseStarting(Games* games, std::string game) : games_(games), game_(std::move(game)) {}
    ReleaseStarting(ReleaseStarting&& other) noexcept { *this = std::move(other); }
    ReleaseStarting& operator=(ReleaseStarting&& other) noexcept;
    ReleaseStarting(const ReleaseStarting&) = delete;
    ReleaseStarting& operator=(const ReleaseStarting&) = delete;
    ~ReleaseStarting() { release(); }

    void release();

  private:
    Games* games_ = nullptr;
    std::string game_;
};

// An operation that passed the guard and holds its jobs entry.
struct GuardPass {
    std::optional<std::filesystem::path> install_dir;
    JobLease job;
};

class Games {
  public:
    explicit Games(Result<std::filesystem::path> installs_file)
        : installs_(std::move(installs_file)) {}
    Games(const Games&) = delete;
    Games& operator=(const Games&) = delete;

    InstallsRegistry& installs() { return installs_; }
    const InstallsRegistry& installs() const { return installs_; }

    // The account access token handed over by the page; none when signed out. It goes out as an
    // Authorization header, so a token that could not be one is refused and none is held: keeping
    // the previous one would send a signed-out account's token.
    Status set_token(std::optional<std::string> token);
    std::optional<std::string> token() const;

    // A started game process, and its end. The count follows the list.
    void mark_running(std::string_view game);
    void mark_exited(std::string_view game);
    std::uint64_t running_count() const { return running_count_.load(); }
    std::vector<std::string> running() const;

    // What the guard reads: the recorded folder, then `jobs`, `running` and `starting` under their
    // locks, in that order.
    GameStatus status_of(std::string_view game) const;

    // The guard and the registration of the operation's pause flag as one step under the jobs
    // lock, so two operations on one game can never both pass. `job_key` is the game id, or the
    // id followed by "#stage" for a pre-release download, which a second one finds taken
    // ("Pre-release content is already downloading."). A move or an uninstall is busy while the
    // game's pre-release download runs, and an apply answers that it is still downloading: each
    // would delete or replace that download's folder under it.
    Result<GuardPass> begin_job(std::string_view game, GameAction action,
                                std::optional<std::string_view> folder, std::string job_key,
                                JobKind kind);
    // Every job running now, by key.
    std::vector<RunningJob> jobs() const;
    // Sets the flag of the job with exactly this key; false when there is none.
    bool pause_job(std::string_view job_key);
    PauseFlag job_flag(std::string_view job_key) const;
    // Every flag whose key ends in "#stage" (a launch pauses pre-release downloads).
    std::vector<PauseFlag> stage_flags() const;

    void set_chosen_folder(std::optional<std::filesystem::path> folder);
    std::optional<std::filesystem::path> chosen_folder() const;
    std::optional<std::filesystem::path> take_chosen_folder();

    // The launch guard and the starting mark as one step under the jobs lock, so an install,
    // move or uninstall can never pass its guard between the two: the guard's refusal, else
    // "This game is already starting." when another launch holds the mark.
    Result<ReleaseStarting> begin_start(std::string_view game);
    void end_start(std::string_view game);
    bool any_starting() const;

    void set_pending(std::string_view game, PendingInstall install);
    void remove_pending(std::string_view game);
    std::optional<PendingInstall> pending_of(std::string_view game) const;
    // The pending install, when installs.json still records no folder for the game; both looked
    // at under the pending lock so a finishing install cannot slip in between.
    std::optional<PendingInstall> pending_if_unrecorded(std::string_view game) const;
    // The folders of every game as the nesting rule sees them: the recorded ones, and the
    // folder of each install still running for the first time.
    Installs folders_in_use() const;

  private:
    friend class JobLease;
    void end_job(const std::string& key, const PauseFlag& flag);
    // Under the jobs lock.
    GameStatus status_locked(std::string_view game) const;

    InstallsRegistry installs_;

    mutable std::mutex token_mutex_;
    std::optional<std::string> token_;

    mutable std::mutex running_mutex_;
    std::vector<std::string> running_;

    struct JobEntry {
        PauseFlag flag;
        JobKind kind;
    };
    mutable std::mutex jobs_mutex_;
    std::map<std::string, JobEntry, std::less<>> jobs_;

    std::atomic<std::uint64_t> running_count_{0};

    mutable std::mutex chosen_mutex_;
    std::optional<std::filesystem::path> chosen_folder_;

    mutable std::mutex starting_mutex_;
    std::set<std::string, std::less<>> starting_;

    mutable std::mutex pending_mutex_;
    std::map<std::string, PendingInstall, std::less<>> pending_;
};

}  // namespace tw
