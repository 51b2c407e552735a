#pragma once
#include "platform/own_process.hpp"

namespace tw {

// /proc/self/cmdline and /proc/self/exe.
class LinuxOwnProcess final : public OwnProcess {
  public:
    std::vector<std::string> command_line() override;
    Result<std::filesystem::path> program_path() override;
};

}  // namespace tw
