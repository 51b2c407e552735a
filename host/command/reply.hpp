#pragma once
// The answer channel of one bridge call. Copies share one answer: the first answer reaches the
// page and later ones are dropped, so a body that could answer from two places never answers
// twice. When the last copy goes without an answer (a callback that was dropped, work that was
// lost), the call is answered with an error, so the page never waits for ever.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

using Answer = Result<Json>;
using Responder = std::function<void(Answer)>;

std::string no_answer_text(const std::string& command);
// The answer when a body throws; `cause` says what was thrown.
std::string command_failed_text(std::string_view name, std::string_view cause);
// command_failed_text for the exception being handled; only inside a catch block.
std::string current_exception_text(std::string_view name);

class Reply {
  public:
    Reply(std::string command, Responder respond);

    // From any thread.
    void operator()(Answer answer) const;
    bool answered() const;

    // Runs a step of the command's later work (a callback, a long run): an exception that
    // escapes it becomes the call's error answer, unless the call was answered already.
    template <class Step>
    void guard(Step&& step) const noexcept {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            answer_current_exception();
        }
    }
    // Only inside a catch block.
    void answer_current_exception() const noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tw
