#pragma once
#include <functional>

namespace tw {

// Where long work runs: tasks (command bodies, downloads, the uploader) and blocking work
// (hashing, copying, deleting, dialogs' waits, process scans).
class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
    virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace tw
