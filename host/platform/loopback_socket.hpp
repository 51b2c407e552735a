#pragma once
// A TCP listener on 127.0.0.1 and its accepted connections, for the sign-in redirect. Sockets are
// closed on exec (a started game never inherits them) and never raise SIGPIPE.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/result.hpp"

namespace tw {

class LoopbackConnection {
  public:
    virtual ~LoopbackConnection() = default;  // closes the connection
    // Waits at most `wait` for bytes; 0 bytes means the peer closed or nothing came in time.
    virtual Result<std::size_t> read_some(std::span<char> into, std::chrono::milliseconds wait) = 0;
    // Sends all of `bytes`, repeating partial sends, within `wait` in total.
    virtual Status write_all(std::string_view bytes, std::chrono::milliseconds wait) = 0;
};

class LoopbackListener {
  public:
    virtual ~LoopbackListener() = default;  // closes the listener
    virtual Result<std::uint16_t> port() const = 0;
    // A waiting connection, or nullptr when none came within `wait` (0: only look).
    virtual Result<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds wait) = 0;
};

class LoopbackNetwork {
  public:
    virtual ~LoopbackNetwork() = default;
    // A listener on 127.0.0.1 with a port the system chooses. The error is the system's
    // description.
    virtual Result<std::unique_ptr<LoopbackListener>> listen() = 0;
};

}  // namespace tw
