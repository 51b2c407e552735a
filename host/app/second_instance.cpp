/*
 * Turns a command line into actions: a later launch first shows "main" where due and then sends
 * its request as an event, while this process's own line is just parsed and returned, so asking
 * twice gives the same answer until after_update is set.
 */
#include "app/second_instance.hpp"

#include "app/deep_link.hpp"
#include "shell/window_events.hpp"

namespace tw {

bool second_launch_shows_main(const CommandLine& args) {
    if (args.empty()) {
        return true;
    }
    // The order of the tests decides: "--updated" with a link gives false, "--minimized" with a
    // link gives true.
    if (has_switch(args, "--updated")) {
        return false;
    }
    if (has_deep_link_arg(args)) {
        return true;
    }
    return !has_switch(args, "--minimized") && !has_switch(args, "--autostart");
}

void on_second_instance(const CommandLine& args, WindowSystem& windows, EventSink& events) {
    if (second_launch_shows_main(args)) {
        show_main_window(windows);
    }
    if (const auto game = parse_play_request(args)) {
        events.emit("play-request", Json(*game));
    }
    if (const auto link = parse_deep_link_args(args)) {
        events.emit("deep-link", Json(*link));
    }
}

std::optional<std::string> start_play_request(const Shell& shell, const CommandLine& own_args) {
    if (shell.after_update.load()) {
        return std::nullopt;
    }
    return parse_play_request(own_args);
}

std::optional<std::string> start_deep_link(const Shell& shell, const CommandLine& own_args) {
    if (shell.after_update.load()) {
        return std::nullopt;
    }
    return parse_deep_link_args(own_args);
}

}  // namespace tw
