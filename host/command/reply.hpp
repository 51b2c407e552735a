#pragma once
// The answer channel of one bridge call. Copies share one answer: the first answer reaches the
// page and later ones are dropped, so a body that could answer from two places never answers
// twice. When the last copy goes without an answer (a callback that was dropped, work that was
// lost), the call is answered with an error, so the page never waits for ever.
#include <functional>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

using Answer = Result<Json>;
using Responder = std::function<void(Answer)>;

std::string no_answer_text(const std::string& command);

class Reply {
  public:
    Reply(std::string command, Responder respond);

    // From any thread.
    void operator()(Answer answer) const;
    bool answered() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tw
