#pragma once
// The browser opener of a Linux desktop: the desktop's handler for web addresses, else xdg-open
// from PATH.
#include "platform/browser.hpp"

namespace tw {

class GioBrowser final : public Browser {
  public:
    Status open(const std::string& address, LateFailure failed_later) override;
};

}  // namespace tw
