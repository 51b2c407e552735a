#pragma once
// What the running launcher does with a later launch's command line, and the two commands with
// which the page asks for this process's own start request.
#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "platform/event_sink.hpp"
#include "platform/window_system.hpp"
#include "shell/shell_state.hpp"

namespace tw {

// Whether a later launch brings "main" to the front: never with "--updated", always with a link
// present, not with "--minimized" or "--autostart", otherwise yes (an empty list included).
bool second_launch_shows_main(const CommandLine& args);

// Shows "main" when the rule above says so, then sends "play-request" and "deep-link" with what
// the command line asks for. A link present suppresses the play request, so at most one of the
// two goes out.
void on_second_instance(const CommandLine& args, WindowSystem& windows, EventSink& events);

// Null after a start that followed an update; otherwise the request of `own_args`.
std::optional<std::string> start_play_request(const Shell& shell, const CommandLine& own_args);
std::optional<std::string> start_deep_link(const Shell& shell, const CommandLine& own_args);

}  // namespace tw
