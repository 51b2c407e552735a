#include "command/reply.hpp"

#include <fmt/format.h>

#include <mutex>

namespace tw {

std::string no_answer_text(const std::string& command) {
    return fmt::format("Command {} ended without an answer", command);
}

struct Reply::State {
    std::string command;
    std::mutex mutex;
    Responder respond;  // empty once answered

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
        respond = std::exchange(state_->respond, nullptr);
    }
    if (respond) {
        respond(std::move(answer));
    }
}

bool Reply::answered() const {
    std::lock_guard lock(state_->mutex);
    return !state_->respond;
}

}  // namespace tw
