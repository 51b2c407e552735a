#pragma once
// What the running process knows of itself.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tw {

class OwnProcess {
  public:
    virtual ~OwnProcess() = default;
    // Program path first, read afresh on each call.
    virtual std::vector<std::string> command_line() = 0;
    // The full path of the running program file; fails with the system's error text.
    virtual Result<std::filesystem::path> program_path() = 0;
};

}  // namespace tw
