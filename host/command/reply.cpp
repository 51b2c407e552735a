/*
 * Carries one command's answer to its responder exactly once, whichever copy of the Reply gives
 * it. The copies share a State whose responder is taken out by the first answer; if it is still
 * there when the last copy goes, the destructor answers with an error.
 */
#include "command/reply.hpp"

#include <fmt/format.h>

#include <exception>
#include <mutex>
#include <new>

namespace tw {

std::string no_answer_text(const std::string& command) {
    return fmt::format("Command {} ended without an answer", command);
}

std::string command_failed_text(std::string_view name, std::string_view cause) {
    return fmt::format("Command {} failed: {}", name, cause);
}

std::string current_exception_text(std::string_view name) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // Must come before std::exception, its base class, which would otherwise catch it.
        return command_failed_text(name, "out of memory");
    } catch (const std::exception& e) {
        return command_failed_text(name, e.what());
    } catch (...) {
        return command_failed_text(name, "an unknown error");
    }
}

struct Reply::State {
    std::string command;
    std::mutex mutex;
    Responder respond;  // empty once answered

    // No lock is needed: no copy is left to race with.
    ~State() {
        if (respond) {
            respond(fail(no_answer_text(command)));
        }
    }
};

Reply::Reply(std::string command, Responder respond) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->respond = std::move(respond);
}

void Reply::operator()(Answer answer) const {
    Responder respond;
    {
        std::lock_guard lock(state_->mutex);
        // Taken under the lock but called after it, so a responder may use this Reply without a
        // deadlock.
        respond = std::exchange(state_->respond, nullptr);
    }
    if (respond) {
        respond(std::move(answer));
    }
}

void Reply::answer_current_exception() const noexcept {
    try {
        (*this)(fail(current_exception_text(state_->command)));
    } catch (...) {
        // Not even the error text could be made: the reply answers when it is dropped.
    }
}

bool Reply::answered() const {
    std::lock_guard lock(state_->mutex);
    // True once an answer has claimed the responder, even if that call is still running.
    return !state_->respond;
}

}  // namespace tw
