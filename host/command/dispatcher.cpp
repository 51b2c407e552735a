#include "command/dispatcher.hpp"

#include <fmt/format.h>

namespace tw {
namespace {

Answer run_body(const Command& command, const Payload& payload, const CallContext& ctx) {
    try {
        return command.body(payload, ctx);
    } catch (...) {
        return fail(current_exception_text(command.name));
    }
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(CommandTable table, TaskRunner& tasks)
    : table_(std::move(table)), tasks_(tasks) {}

void Dispatcher::dispatch(std::string_view name, Payload payload, const CallContext& ctx,
                          Responder respond) const {
    const Command* command = table_.find(name);
    if (command == nullptr) {
        respond(fail(command_not_found_text(name)));
        return;
    }
    switch (command->runs) {
        case RunsOn::Call:
            respond(run_body(*command, payload, ctx));
            return;
        case RunsOn::Task:
            // The command outlives this call: the table lives as long as the dispatcher, which
            // lives for the whole process, and nothing keeps or awaits the task.
            tasks_.spawn(
                [command, payload = std::move(payload), ctx, respond = std::move(respond)] {
                    respond(run_body(*command, payload, ctx));
                });
            return;
        case RunsOn::Async: {
            const Reply reply(command->name, std::move(respond));
            // Dropped when the body had answered before it threw.
            reply.guard([&] { command->start(std::move(payload), ctx, reply); });
            return;
        }
    }
}

}  // namespace tw
