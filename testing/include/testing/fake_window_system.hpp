/*
 * Keeps windows as plain records by label, so that window rules can be tested without a desktop.
 * State changes go through one helper that logs, checks for the window and for scripted failures,
 * and then applies the change; questions use a similar helper that logs nothing. Closing and
 * destroying both end in the same removal step, which tells the listener and may end the loop. The
 * listener is called directly on the caller's stack, so it can call back into this object before
 * the first call returns.
 */
#pragma once
// An in-memory window system that behaves like the desktop shell where the window rules care:
// a close request passes the listener first, a destroyed window is reported to it, and the
// event loop ends when the last window is gone. Every operation is logged as "op:label".
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/window_event.hpp"
#include "platform/window_system.hpp"

namespace tw::testing {

class FakeWindowSystem final : public WindowSystem {
  public:
    struct Window {
        std::string address;
        bool visible = false;
        bool minimized = false;
        bool maximized = false;
        bool focused = false;
    };

    WindowEventHandler handler;
    std::map<std::string, Window> windows;
    std::vector<std::string> log;
    std::set<std::string> failing;  // operations and questions that fail: "hide" for every window,
                                    // "hide:chat" for one
    std::optional<int> exit_code;

    // Puts a window in place without a log entry, so a test's setup does not show up among the
    // operations it checks. An existing window with the label is replaced.
    void add(const std::string& label, bool visible = false) {
        windows[label] = Window{"twapp://app.tarnwick.ui/index.html", visible};
    }

    Status create_window(const WindowSpec& spec) override {
        // A refused duplicate leaves the existing window untouched and is not logged, unlike the
        // operations below, which log failed attempts too.
        if (windows.contains(spec.label)) {
            return fail("a window with the label `" + spec.label + "` already exists");
        }
        windows[spec.label] = Window{"twapp://app.tarnwick.ui/" + spec.address, spec.visible};
        log.push_back("create:" + spec.label);
        return {};
    }
    bool exists(const std::string& label) const override { return windows.contains(label); }
    std::vector<std::string> labels() const override {
        std::vector<std::string> out;
        for (const auto& [label, _] : windows)
            out.push_back(label);
        return out;
    }

    Status show(const std::string& l) override {
        return op("show", l, [](Window& w) { w.visible = true; });
    }
    Status hide(const std::string& l) override {
        return op("hide", l, [](Window& w) { w.visible = false; });
    }
    Status focus(const std::string& l) override {
        // Focus is not taken from the other windows, so several can report it at once.
        return op("focus", l, [](Window& w) { w.focused = true; });
    }
    Status unminimize(const std::string& l) override {
        return op("unminimize", l, [](Window& w) { w.minimized = false; });
    }
    Status minimize(const std::string& l) override {
        return op("minimize", l, [](Window& w) { w.minimized = true; });
    }
    Status toggle_maximize(const std::string& l) override {
        return op("toggle_maximize", l, [](Window& w) { w.maximized = !w.maximized; });
    }
    Status close(const std::string& label) override {
        // A missing window or a scripted failure ends the call here, before the listener is asked.
        if (auto s = op("close", label, [](Window&) {}); !s)
            return s;
        // A prevented close still returns success, with the window left in place and "close:label"
        // in the log. Without a listener the window goes at once.
        if (handler &&
            handler({label, WindowEventKind::CloseRequested}) == CloseResponse::Prevent) {
            return {};
        }
        remove(label);
        return {};
    }
    Status destroy(const std::string& label) override {
        // Unlike close, this never asks the listener for consent; it hears only of the removal.
        if (auto s = op("destroy", label, [](Window&) {}); !s)
            return s;
        remove(label);
        return {};
    }

    Result<bool> is_visible(const std::string& l) const override {
        return query("is_visible", l, &Window::visible);
    }
    Result<bool> is_minimized(const std::string& l) const override {
        return query("is_minimized", l, &Window::minimized);
    }
    Result<bool> is_maximized(const std::string& l) const override {
        return query("is_maximized", l, &Window::maximized);
    }
    Result<bool> is_focused(const std::string& l) const override {
        return query("is_focused", l, &Window::focused);
    }
    Result<std::string> address(const std::string& l) const override {
        const auto it = windows.find(l);
        if (it == windows.end())
            return fail("window not found");
        return it->second.address;
    }

    void exit(int code) override {
        log.push_back("exit:" + std::to_string(code));
        exit_code = code;
    }

  private:
    template <class F>
    Status op(const std::string& name, const std::string& label, F change) {
        // Logging comes before the checks, so the log shows attempts, failed ones included. A
        // missing window is reported ahead of a scripted failure. With "hide:chat" in `failing`,
        // hiding "chat" fails and leaves it visible, while hiding any other window still works.
        log.push_back(name + ":" + label);
        const auto it = windows.find(label);
        if (it == windows.end())
            return fail("window not found");
        if (failing.contains(name) || failing.contains(name + ":" + label))
            return fail(name + " failed");
        change(it->second);
        return {};
    }
    Result<bool> query(const std::string& name, const std::string& label,
                       bool Window::*field) const {
        const auto it = windows.find(label);
        if (it == windows.end())
            return fail("window not found");
        if (failing.contains(name) || failing.contains(name + ":" + label))
            return fail(name + " failed");
        return it->second.*field;
    }
    // Like the shell: the window goes, the listener hears of it, and the loop ends with the last.
    void remove(const std::string& label) {
        // The listener may already have removed the window while handling a close request;
        // returning here avoids a second Destroyed event.
        if (windows.erase(label) == 0)
            return;
        // The window is erased first, so a listener that asks for the remaining labels no longer
        // finds it.
        if (handler)
            handler({label, WindowEventKind::Destroyed});
        // Checked after the listener has run: a window it opens in reply keeps the loop going, and
        // an exit code already set is not overwritten with 0.
        if (windows.empty() && !exit_code)
            exit(0);
    }
};

}  // namespace tw::testing
