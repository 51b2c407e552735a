#include "command/dispatcher.hpp"

#include <fmt/format.h>

namespace tw {

std::string command_not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(CommandTable table, TaskRunner& tasks)
    : table_(std::move(table)), tasks_(tasks) {}

void Dispatcher::dispatch(std::string_view name, const Payload& payload, const CallContext& ctx,
                          Responder respond) const {
    const Command* command = table_.find(name);
    if (command == nullptr) {
        respond(fail(command_not_found_text(name)));
        return;
    }
    if (command->runs == RunsOn::Call) {
        respond(command->body(payload, ctx));
        return;
    }
    // The command outlives this call: the table lives as long as the dispatcher, which lives for
    // the whole process, and nothing keeps or awaits the task.
    tasks_.spawn([command, payload, ctx, respond = std::move(respond)] {
        respond(command->body(payload, ctx));
    });
}

}  // namespace tw
