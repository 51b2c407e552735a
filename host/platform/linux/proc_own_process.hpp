#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/own_process.hpp"

namespace tw {

// /proc/self/cmdline and /proc/self/exe. The command line is kept once read: the launcher never
// rewrites its arguments, and the page asks for them on every start request.
class LinuxOwnProcess final : public OwnProcess {
  public:
    std::vector<std::string> command_line() override;
    Result<std::filesystem::path> program_path() override;

  private:
    std::mutex mutex_;
    std::optional<std::vector<std::string>> command_line_;
};

}  // namespace tw
