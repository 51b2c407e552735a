#pragma once
// Opens an address in the user's default browser (the system's handler for the scheme).
#include <string>

#include "common/result.hpp"

namespace tw {

class Browser {
  public:
    virtual ~Browser() = default;
    // The error is the handler's own description.
    virtual Status open(const std::string& address) = 0;
};

}  // namespace tw
