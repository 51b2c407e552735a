#pragma once
// The single handler of bridge calls: exact name match, then the body on the main thread (call
// commands) or on the task pool (task commands). Exactly one answer per call.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "platform/task_runner.hpp"

namespace tw {

using Responder = std::function<void(Answer)>;

std::string command_not_found_text(std::string_view name);

class Dispatcher {
  public:
    Dispatcher(CommandTable table, TaskRunner& tasks);

    // Runs on the main thread. A call command answers before this returns; a task command
    // answers later from the task pool (the responder marshals to wherever it must).
    void dispatch(std::string_view name, const Payload& payload, const CallContext& ctx,
                  Responder respond) const;

    const CommandTable& table() const { return table_; }

  private:
    CommandTable table_;
    TaskRunner& tasks_;
};

}  // namespace tw
