#pragma once
// The single handler of bridge calls: exact name match, then the body on the main thread (call
// commands), on the task threads (task commands), or started on the main thread to answer later
// (async commands). Exactly one answer per call, and no exception ever leaves a body: one that
// escapes is the call's error answer.
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "platform/task_runner.hpp"

namespace tw {

std::string command_not_found_text(std::string_view name);

class Dispatcher {
  public:
    Dispatcher(CommandTable table, TaskRunner& tasks);

    // Runs on the main thread. A call command answers before this returns; the others answer
    // later from wherever their work ends (the responder marshals to wherever it must). The
    // payload is moved along, never copied: a page can send deeply nested arguments.
    void dispatch(std::string_view name, Payload payload, const CallContext& ctx,
                  Responder respond) const;

    const CommandTable& table() const { return table_; }

  private:
    CommandTable table_;
    TaskRunner& tasks_;
};

}  // namespace tw
