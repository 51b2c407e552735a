#pragma once
// posix_spawn with an argument vector: no shell, the working folder set in the child, a session
// of its own (the game outlives the launcher, and a terminal's hang-up never reaches it), only
// descriptors 0 to 2 inherited, every signal at its default and none blocked (the launcher
// ignores SIGPIPE, and libcurl's sockets are not close-on-exec). The end is read through a
// pidfd, so it names the child even after its pid is freed.
#include "platform/process_starter.hpp"

namespace tw {

class PosixProcessStarter final : public ProcessStarter {
  public:
    Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec) override;
};

}  // namespace tw
