#include "platform/linux/x11_idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <time.h>

namespace tw {

std::optional<InputTicks> X11IdleSource::last_input() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<InputTicks> ticks;
    int event_base = 0, error_base = 0;
    if (XScreenSaverQueryExtension(display, &event_base, &error_base)) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo(); info != nullptr) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
                // The server keeps a 32-bit millisecond clock too; the last input is placed on
                // ours so the caller's wrapping subtraction gives the idle time back.
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const auto now_ms = static_cast<std::uint32_t>(
                    static_cast<unsigned long long>(now.tv_sec) * 1000u +
                    static_cast<unsigned long long>(now.tv_nsec) / 1'000'000u);
                ticks = InputTicks{now_ms, static_cast<std::uint32_t>(
                                               now_ms - static_cast<std::uint32_t>(info->idle))};
            }
            XFree(info);
        }
    }
    XCloseDisplay(display);
    return ticks;
}

}  // namespace tw
