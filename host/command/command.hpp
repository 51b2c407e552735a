#pragma once
// One bridge command: its name, where its body runs and the body itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

enum class RunsOn { Call, Task };

using Answer = Result<Json>;

struct Command {
    std::string name;
    RunsOn runs = RunsOn::Call;
    std::function<Answer(const Payload&, const CallContext&)> body;
};

}  // namespace tw
