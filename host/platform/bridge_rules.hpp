#pragma once
// What a page may do over the bridge beyond the per-label permission lists: which event names it
// may emit, and which window a window's operation may act on. Both guard against one window's
// page acting as the launcher or as another window.
#include <string_view>

namespace tw {

inline constexpr std::string_view LAUNCHER_EVENT_NAME_TEXT =
    "This event name belongs to the launcher.";

// The names the host emits itself ("window-" events and the host's own events): listeners take
// them for the launcher's word, so no page may send them.
bool is_launcher_event_name(std::string_view event);

// A window other than "main" acts only on itself; any window may ask whether a window exists
// and which labels there are.
bool window_op_may_target(std::string_view caller, std::string_view op, std::string_view target);

}  // namespace tw
