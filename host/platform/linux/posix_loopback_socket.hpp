#pragma once
// The loopback listener on POSIX sockets.
#include "platform/loopback_socket.hpp"

namespace tw {

class PosixLoopbackNetwork final : public LoopbackNetwork {
  public:
    Result<std::unique_ptr<LoopbackListener>> listen() override;
};

}  // namespace tw
