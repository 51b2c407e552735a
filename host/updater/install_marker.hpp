#pragma once
// The note the install leaves for the launcher it starts: whether "main" was on screen. Written
// just before the install and taken away again when the install fails.
#include "updater/window_word.hpp"

namespace tw {

class InstallMarker {
  public:
    virtual ~InstallMarker() = default;
    // Failures are ignored: without the note the next start keeps "main" hidden.
    virtual void write(WindowWord word) = 0;
    virtual void remove() = 0;
};

}  // namespace tw
