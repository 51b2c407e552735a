#pragma once
#include "platform/idle_source.hpp"

namespace tw {

// The X server's idle time through the MIT-SCREEN-SAVER extension; nothing without a display or
// the extension.
class X11IdleSource final : public IdleSource {
  public:
    std::optional<InputTicks> last_input() override;
};

}  // namespace tw
