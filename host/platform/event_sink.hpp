#pragma once
#include <string>

#include "common/json.hpp"

namespace tw {

// Host → page events ("install-progress", "deep-link", ...). Safe to call from any thread: the
// shell marshals delivery to the main thread.
class EventSink {
  public:
    virtual ~EventSink() = default;
    // To every window.
    virtual void emit(const std::string& event, const Json& payload) = 0;
    // To the window with that label only.
    virtual void emit_to(const std::string& label, const std::string& event,
                         const Json& payload) = 0;
};

}  // namespace tw
