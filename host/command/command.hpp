#pragma once
// One bridge command: its name, where its body runs and the body itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command/reply.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

// The arguments of a bridge call: a JSON object, or a raw byte payload.
using Payload = std::variant<Json, std::vector<std::uint8_t>>;

// What the shell knows of the caller; taken from the calling view, never from the page.
struct CallContext {
    std::string label;       // the calling window's label
    bool own_window = true;  // false when the calling view is not a window of its own
};

// Call: the body runs on the main thread and answers before the dispatcher returns.
// Task: the body runs on the task threads and answers when it returns.
// Async: `start` runs on the main thread, returns at once and answers later through its Reply,
// from wherever the work ends: for work that waits (a dialog, the browser's sign-in redirect) and
// so must hold no thread, and for long runs that it hands to TaskRunner::spawn_long.
enum class RunsOn { Call, Task, Async };

struct Command {
    std::string name;
    RunsOn runs = RunsOn::Call;
    std::function<Answer(const Payload&, const CallContext&)> body;      // Call and Task
    std::function<void(Payload, const CallContext&, Reply)> start = {};  // Async
};

}  // namespace tw
