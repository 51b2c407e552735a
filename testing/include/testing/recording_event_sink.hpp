#pragma once
// Records every event as "name payload-json" in the order sent.
#include <string>
#include <vector>

#include "platform/event_sink.hpp"

namespace tw::testing {

class RecordingEventSink final : public EventSink {
  public:
    std::vector<std::string> events;

    void emit(const std::string& event, const Json& payload) override {
        events.push_back(event + " " + payload.dump());
    }
    void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
        events.push_back(label + ":" + event + " " + payload.dump());
    }
};

}  // namespace tw::testing
