#pragma once
// An event sink that drops every event: for child processes and benchmarks that watch files, not
// progress.
#include <string>

#include "platform/event_sink.hpp"

namespace tw::testing {

class SilentEventSink final : public EventSink {
  public:
    void emit(const std::string&, const Json&) override {}
    void emit_to(const std::string&, const std::string&, const Json&) override {}
};

}  // namespace tw::testing
