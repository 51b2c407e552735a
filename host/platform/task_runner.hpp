#pragma once
// Where work runs off the main thread. Each kind of work has threads of its own, so one kind can
// never starve another, and nothing that waits for a person, a timer or a whole install holds a
// thread that a short command needs.
//
//   spawn           short work: task-command bodies and the steps of timer-driven work (the
//                   report uploader, the sign-in's listener). A body here may make a bounded
//                   network exchange or a little file work; it never sleeps, never waits for the
//                   user or a dialog, and never runs a whole download.
//   spawn_blocking  bounded blocking calls that short work makes: the page's fetch, a report's
//                   send and its queue files, crash evidence, process scans. Each is bounded by a
//                   time-out of its own.
//   spawn_long      a run that lasts as long as its work: a download run, staging, a move's copy,
//                   an uninstall's deletes, verifying a whole install. Each run gets a thread of
//                   its own, so runs never queue behind each other and never hold a short command
//                   back. A run that needs hashing hands it to spawn_hash.
//   spawn_hash      hashing of whole files for the runs, several files at once, and the writes of
//                   downloaded bytes that are hashed as they arrive; as many threads as the
//                   machine has cores. Nothing else goes here (not the page's fetch, not the
//                   sign-in), so a run's hashing never waits behind them.
//   spawn_after     short work once a delay has passed, on the task threads. The wait holds no
//                   thread: pauses, back-offs and polls are written with it, never with a sleep.
//
// Every function may be called from any thread.
#include <chrono>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace tw {

class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
    virtual void spawn_blocking(std::function<void()> work) = 0;
    // `name` names the run's thread. Fails only when the system refuses a new thread; the run
    // has not started then, and the caller answers with the error.
    virtual Status spawn_long(std::string name, std::function<void()> run) = 0;
    virtual void spawn_hash(std::function<void()> work) = 0;
    virtual void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace tw
