#pragma once
// What the host's logic needs of the desktop's windows: web-view windows found by label, the
// operations on them, state queries and the end of the event loop. The GTK shell implements it;
// tests use an in-memory fake.
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct WindowSpec {
    std::string label;
    std::string address;  // relative to the app origin ("index.html?chat")
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    std::optional<int> x, y;  // used only when both are set and center is off
    bool center = false;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool focus = true;
};

struct WindowPoint {
    int x = 0, y = 0;
};
struct WindowSize {
    int width = 0, height = 0;
};

struct MonitorInfo {
    std::optional<std::string> name;
    WindowPoint position;
    WindowSize size;
    WindowPoint work_position;
    WindowSize work_size;
    double scale_factor = 1.0;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // Fails with the shell's text when the label is taken or the address is not the app's.
    virtual Status create_window(const WindowSpec& spec) = 0;
    virtual bool exists(const std::string& label) const = 0;
    // Every window the shell still knows, in no defined order.
    virtual std::vector<std::string> labels() const = 0;

    // Each fails only when the window does not exist (or is already gone).
    virtual Status show(const std::string& label) = 0;
    virtual Status hide(const std::string& label) = 0;
    virtual Status focus(const std::string& label) = 0;
    virtual Status unminimize(const std::string& label) = 0;
    virtual Status minimize(const std::string& label) = 0;
    virtual Status toggle_maximize(const std::string& label) = 0;
    // A close request: it passes the window-event handler, which may turn it into a hide.
    virtual Status close(const std::string& label) = 0;
    // Destroys at once, without a close request.
    virtual Status destroy(const std::string& label) = 0;

    virtual Result<bool> is_visible(const std::string& label) const = 0;
    virtual Result<bool> is_minimized(const std::string& label) const = 0;
    virtual Result<bool> is_maximized(const std::string& label) const = 0;
    virtual Result<bool> is_focused(const std::string& label) const = 0;
    // The address the window's web view shows now.
    virtual Result<std::string> address(const std::string& label) const = 0;

    // Ends the event loop; the process then exits with this code.
    virtual void exit(int code) = 0;
};

}  // namespace tw
