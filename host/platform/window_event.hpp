#pragma once
// The window events the shell hands to the host's listener, on the main thread.
#include <functional>
#include <string>

namespace tw {

enum class WindowEventKind {
    CloseRequested,  // the user or the page asked to close; the listener may prevent it
    Destroyed,       // the window is gone
};

struct WindowEvent {
    std::string label;
    WindowEventKind kind;
};

// The listener's answer; only a close request can be prevented.
enum class CloseResponse { Proceed, Prevent };

using WindowEventHandler = std::function<CloseResponse(const WindowEvent&)>;

}  // namespace tw
