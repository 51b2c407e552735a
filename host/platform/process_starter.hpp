#pragma once
// Starting a program as a process of its own and waiting for its end.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tw {

using EnvironmentVars = std::vector<std::pair<std::string, std::string>>;

struct ProcessSpec {
    std::filesystem::path program;  // run directly, never through a shell
    std::vector<std::string> args;  // after the program itself
    std::filesystem::path work_dir;
    // Added to the starter's own environment for this child alone, replacing variables of the
    // same name.
    EnvironmentVars environment;
};

// How a process ended: its exit status, or the signal that ended it; neither when the end could
// not be read.
struct ProcessEnd {
    std::optional<int> exit_status;
    std::optional<int> signal;

    bool operator==(const ProcessEnd&) const = default;
};

class ChildProcess {
  public:
    virtual ~ChildProcess() = default;
    virtual std::uint32_t pid() const = 0;
    // Blocks until the process has ended, without a time limit.
    virtual ProcessEnd wait() = 0;
};

class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // The started process, or the system's error text.
    virtual Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec) = 0;
};

// The entries of `base` ("NAME=value") that the variables do not replace, in their order, then
// the variables.
std::vector<std::string> merged_environment(const std::vector<std::string>& base,
                                            const EnvironmentVars& vars);

}  // namespace tw
