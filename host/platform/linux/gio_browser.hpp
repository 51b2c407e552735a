#pragma once
// The browser opener through the desktop's default handler for the address's scheme.
#include "platform/browser.hpp"

namespace tw {

class GioBrowser final : public Browser {
  public:
    Status open(const std::string& address) override;
};

}  // namespace tw
