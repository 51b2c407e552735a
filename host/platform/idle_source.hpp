#pragma once
// When the user last touched keyboard or mouse, on a 32-bit millisecond clock that wraps.
#include <cstdint>
#include <optional>

namespace tw {

struct InputTicks {
    std::uint32_t now = 0;
    std::uint32_t last_input = 0;
};

class IdleSource {
  public:
    virtual ~IdleSource() = default;
    // Nothing when the system cannot tell.
    virtual std::optional<InputTicks> last_input() = 0;
};

}  // namespace tw
