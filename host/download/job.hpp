#pragma once
// One unit of a run's work as the run's loop drives it: started once, then advanced whenever a
// transfer, a timer or a hash on the hash pool has news, until it succeeds or fails.
#include <optional>
#include <string>

#include "download/engine_clock.hpp"
#include "download/unexpected_failure.hpp"

namespace tw {

class Job {
  public:
    using time_point = EngineClock::time_point;
    enum class State { Running, Succeeded, Failed };

    virtual ~Job() = default;
    virtual void start() = 0;
    // Timers that are due, results of blocking work.
    virtual void tick(time_point now) = 0;
    // A transfer of this job has ended with this curl result.
    virtual void transfer_done(int code) { (void)code; }
    // The next time the job wants to be ticked, if it waits for one.
    virtual std::optional<time_point> deadline() const { return std::nullopt; }
    // Data may arrive for it at any moment (a transfer that is not held back).
    virtual bool receiving() const { return false; }
    // Work of it runs on the hash pool.
    virtual bool hashing() const { return false; }
    // Its transfers are over and only its hash and the file's placement remain, so another job
    // may take its transfer slot.
    virtual bool settling() const { return false; }
    // The run ends while the job is unfinished.
    virtual void drop() {}

    State state() const { return state_; }
    const std::string& error() const { return error_; }

  protected:
    void succeed() { state_ = State::Succeeded; }
    void fail_with(std::string text) {
        if (state_ == State::Running) {
            state_ = State::Failed;
            error_ = std::move(text);
        }
    }
    // Inside a catch block where nothing may escape (a callback of the transfer library).
    void fail_with_current_exception() noexcept {
        if (state_ != State::Running) {
            return;
        }
        state_ = State::Failed;
        try {
            error_ = unexpected_failure_text();
        } catch (...) {
            // Not even the text could be made; the job still ends.
        }
    }

  private:
    State state_ = State::Running;
    std::string error_;
};

}  // namespace tw
