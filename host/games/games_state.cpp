/*
 * Holds the in-memory state that decides whether an operation on a game may start: jobs, running
 * processes, starting marks and pending installs, next to the session token and the last chosen
 * folder. begin_job and begin_start take a status snapshot, ask game_refusal and register the
 * operation, all under one hold of the jobs lock. What they return is a move-only lease whose end
 * calls back into end_job or end_start. The leases keep a plain pointer to Games, so none may
 * outlive it. The readers return copies, so callers hold no lock while using them.
 */
#include "games/games_state.hpp"

#include <algorithm>
#include <utility>

#include "common/header_value.hpp"
#include "games/game_guard.hpp"

namespace tw {

// Ends the job this lease already holds before taking over the other one, whose pointer becomes
// null so that its destructor does nothing. Without the self check, release would end the very job
// being assigned. The move constructor also comes through here, with games_ still null, so its
// release has no effect.
JobLease& JobLease::operator=(JobLease&& other) noexcept {
    if (this != &other) {
        release();
        games_ = std::exchange(other.games_, nullptr);
        key_ = std::move(other.key_);
        flag_ = std::move(other.flag_);
    }
    return *this;
}

void JobLease::release() {
    if (games_ != nullptr) {
        // end_job takes the jobs lock, which is not recursive, so a live lease must not be
        // released by code that already holds it.
        games_->end_job(key_, flag_);
        games_ = nullptr;
    }
}

ReleaseStarting& ReleaseStarting::operator=(ReleaseStarting&& other) noexcept {
    if (this != &other) {
        release();
        games_ = std::exchange(other.games_, nullptr);
        game_ = std::move(other.game_);
    }
    return *this;
}

void ReleaseStarting::release() {
    if (games_ != nullptr) {
        games_->end_start(game_);
        games_ = nullptr;
    }
}

Status Games::set_token(std::optional<std::string> token) {
    // No token at all counts as usable: it clears the held one and succeeds, while an unsendable
    // token clears it and fails.
    const bool usable = !token || is_header_value(*token);
    std::lock_guard lock(token_mutex_);
    token_ = usable ? std::move(token) : std::nullopt;
    if (!usable) {
        return fail(std::string(UNSENDABLE_TOKEN_TEXT));
    }
    return {};
}

std::optional<std::string> Games::token() const {
    std::lock_guard lock(token_mutex_);
    return token_;
}

void Games::mark_running(std::string_view game) {
    // The count first: the self-update reads it without a lock and must never see fewer games
    // than the list holds.
    running_count_.fetch_add(1);
    std::lock_guard lock(running_mutex_);
    running_.emplace_back(game);
}

std::vector<std::string> Games::running() const {
    std::lock_guard lock(running_mutex_);
    return running_;
}

void Games::mark_exited(std::string_view game) {
    std::lock_guard lock(running_mutex_);
    // One entry goes per exit, since a game can be listed once for each started process. After two
    // starts the count is 2; one exit leaves 1 and the game still running. An exit without an
    // entry changes nothing, which keeps the unsigned count from wrapping below zero.
    const auto it = std::ranges::find(running_, game);
    if (it != running_.end()) {
        running_.erase(it);
        running_count_.fetch_sub(1);
    }
}

GameStatus Games::status_locked(std::string_view game) const {
    GameStatus status;
    // Only the plain game id makes a game busy; a pre-release download sits under its "#stage" key
    // and does not.
    status.busy = jobs_.contains(game);
    std::lock_guard running(running_mutex_);
    status.running = std::ranges::find(running_, game) != running_.end();
    std::lock_guard starting(starting_mutex_);
    status.starting = starting_.contains(game);
    return status;
}

GameStatus Games::status_of(std::string_view game) const {
    // Looked up before the jobs lock is taken, so the registry does not hold up other job calls.
    auto install_dir = installs_.install_dir_of(game);
    std::lock_guard jobs(jobs_mutex_);
    GameStatus status = status_locked(game);
    status.install_dir = std::move(install_dir);
    return status;
}

Result<GuardPass> Games::begin_job(std::string_view game, GameAction action,
                                   std::optional<std::string_view> folder, std::string job_key,
                                   JobKind kind) {
    auto install_dir = installs_.install_dir_of(game);
    std::lock_guard jobs(jobs_mutex_);
    GameStatus status = status_locked(game);
    status.install_dir = std::move(install_dir);
    auto passed = game_refusal(game, action, status, folder);
    if (!passed) {
        return fail(std::move(passed.error()));
    }
    const bool staging = jobs_.contains(stage_job_key(game));
    if (jobs_.contains(job_key)) {
        // Also for the actions the guard lets through while the game is busy: a key has one job.
        return fail(std::string(job_key != game ? kStageRunning : kBusy));
    }
    if (staging && kind == JobKind::Apply) {
        return fail(std::string(kStageRunning));
    }
    // Install and Discard pass both staging checks while a download runs, and a second Stage has
    // already been stopped by the key check above.
    if (staging && (kind == JobKind::Move || kind == JobKind::Uninstall)) {
        return fail(std::string(kBusy));
    }
    // The map and the lease share this one flag object. It carries the pause request and also lets
    // end_job tell whose entry it is looking at.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    jobs_.emplace(job_key, JobEntry{flag, kind});
    // Leases moved from on the way out hold a null pointer, so destroying them here does not call
    // end_job under the held lock.
    return GuardPass{std::move(*passed), JobLease(this, std::move(job_key), std::move(flag))};
}

Result<ReleaseStarting> Games::begin_start(std::string_view game) {
    auto install_dir = installs_.install_dir_of(game);
    std::lock_guard jobs(jobs_mutex_);
    GameStatus status = status_locked(game);
    status.install_dir = std::move(install_dir);
    if (auto passed = game_refusal(game, GameAction::Launch, status, std::nullopt); !passed) {
        return fail(std::move(passed.error()));
    }
    std::lock_guard lock(starting_mutex_);
    // The insert decides between two launches: only the first adds the id. status_locked has let
    // go of the starting lock by now, so taking it again cannot deadlock.
    if (!starting_.emplace(game).second) {
        return fail(std::string(kAlreadyStarting));
    }
    return ReleaseStarting(this, std::string(game));
}

std::vector<RunningJob> Games::jobs() const {
    std::lock_guard lock(jobs_mutex_);
    std::vector<RunningJob> out;
    for (const auto& [key, entry] : jobs_) {
        out.push_back(RunningJob{key, entry.kind});
    }
    return out;
}

void Games::end_job(const std::string& key, const PauseFlag& flag) {
    std::lock_guard lock(jobs_mutex_);
    const auto it = jobs_.find(key);
    // Compares the flag pointers, not their values, so a late release cannot remove a newer job
    // registered under the same key.
    if (it != jobs_.end() && it->second.flag == flag) {
        jobs_.erase(it);
    }
}

bool Games::pause_job(std::string_view job_key) {
    std::lock_guard lock(jobs_mutex_);
    const auto it = jobs_.find(job_key);
    if (it == jobs_.end()) {
        return false;
    }
    // Only asks the job to stop. The entry stays until the lease ends, so the game remains busy
    // until the operation has really finished.
    it->second.flag->store(true, std::memory_order_seq_cst);
    return true;
}

PauseFlag Games::job_flag(std::string_view job_key) const {
    std::lock_guard lock(jobs_mutex_);
    const auto it = jobs_.find(job_key);
    // Null means no such job. A returned flag stays valid after the job ends, because the pointer
    // is shared.
    return it == jobs_.end() ? nullptr : it->second.flag;
}

std::vector<PauseFlag> Games::stage_flags() const {
    std::lock_guard lock(jobs_mutex_);
    std::vector<PauseFlag> flags;
    for (const auto& [key, entry] : jobs_) {
        if (std::string_view(key).ends_with(STAGE_JOB_SUFFIX)) {
            flags.push_back(entry.flag);
        }
    }
    return flags;
}

void Games::set_chosen_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(chosen_mutex_);
    chosen_folder_ = std::move(folder);
}

std::optional<std::filesystem::path> Games::chosen_folder() const {
    std::lock_guard lock(chosen_mutex_);
    return chosen_folder_;
}

std::optional<std::filesystem::path> Games::take_chosen_folder() {
    std::lock_guard lock(chosen_mutex_);
    // Reads and clears under one lock, so a single choice can be taken only once.
    return std::exchange(chosen_folder_, std::nullopt);
}

// Does not check who owns the mark; it relies on begin_start giving out at most one per game. An
// id that is already gone is ignored.
void Games::end_start(std::string_view game) {
    std::lock_guard lock(starting_mutex_);
    const auto it = starting_.find(game);
    if (it != starting_.end()) {
        starting_.erase(it);
    }
}

bool Games::any_starting() const {
    std::lock_guard lock(starting_mutex_);
    return !starting_.empty();
}

void Games::set_pending(std::string_view game, PendingInstall install) {
    std::lock_guard lock(pending_mutex_);
    pending_.insert_or_assign(std::string(game), std::move(install));
}

void Games::remove_pending(std::string_view game) {
    std::lock_guard lock(pending_mutex_);
    const auto it = pending_.find(game);
    if (it != pending_.end()) {
        pending_.erase(it);
    }
}

std::optional<PendingInstall> Games::pending_of(std::string_view game) const {
    std::lock_guard lock(pending_mutex_);
    const auto it = pending_.find(game);
    if (it == pending_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<PendingInstall> Games::pending_if_unrecorded(std::string_view game) const {
    std::lock_guard lock(pending_mutex_);
    const auto it = pending_.find(game);
    if (it == pending_.end() || installs_.install_dir_of(game)) {
        return std::nullopt;
    }
    return it->second;
}

Installs Games::folders_in_use() const {
    // Locked before the load: in the other order, an install recorded and taken off the pending
    // list in between would show up in neither source.
    std::lock_guard lock(pending_mutex_);
    Installs folders = installs_.load();
    for (const auto& [game, install] : pending_) {
        // A recorded folder wins: the pending entry of an update names the same game.
        folders.emplace(game, install.dir.string());
    }
    return folders;
}

}  // namespace tw
