#include "command/dispatcher.hpp"

#include <fmt/format.h>

#include <exception>
#include <new>

namespace tw {
namespace {

// What was thrown, in words for the error answer. Only called inside a catch block.
std::string current_exception_cause() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

Answer run_body(const Command& command, const Payload& payload, const CallContext& ctx) {
    try {
        return command.body(payload, ctx);
    } catch (...) {
        return fail(command_failed_text(command.name, current_exception_cause()));
    }
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

std::string command_failed_text(std::string_view name, std::string_view cause) {
    return fmt::format("Command {} failed: {}", name, cause);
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
            try {
                command->start(std::move(payload), ctx, reply);
            } catch (...) {
                // Dropped when the body had answered before it threw.
                reply(fail(command_failed_text(command->name, current_exception_cause())));
            }
            return;
        }
    }
}

}  // namespace tw
