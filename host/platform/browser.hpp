#pragma once
// Opens an address in the user's default browser (the system's handler for the scheme).
#include <functional>
#include <string>

#include "common/result.hpp"

namespace tw {

class Browser {
  public:
    // Told at most once, on any thread, when an opener that had started ends up not having
    // opened the address (a helper program that exits with an error); the text says why. A
    // helper may run as long as the browser it started, so this can come much later or never.
    using LateFailure = std::function<void(std::string)>;

    virtual ~Browser() = default;
    // The error is the handler's own description.
    virtual Status open(const std::string& address, LateFailure failed_later) = 0;
};

}  // namespace tw
