#pragma once
// The band along the inside of a frameless window that a pointer grabs to resize it. A window
// without the system frame has no edge a window manager offers, so the shell lays this band over
// the page itself: which window gets one, which edge a point of it stands for, and the cursor
// that says so.
#include <array>
#include <optional>
#include <string_view>

#include "platform/window_system.hpp"

namespace tw {

enum class ResizeEdge { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

struct ResizeBorder {
    int thickness = 5;  // how far in from the window's edge a press resizes
    int corner = 16;    // how far along a side from a corner the band resizes both ways
};

// Thin enough that the page's own controls near the edge (the window buttons, the scroll bars)
// keep nearly all of their area.
inline constexpr ResizeBorder RESIZE_BORDER{};

struct ResizeWindowState {
    bool resizable = true;
    bool decorated = false;
    bool maximized = false;
    bool fullscreen = false;
};

// A decorated window has the window manager's own edges, a fixed-size one none; a maximised or
// full-screen one fills its monitor, and a press at its edge belongs to the page.
bool resize_border_active(const ResizeWindowState& state);

// The edge a point inside the window (window coordinates) resizes, or none when the point is not
// in the band. On a window too small for two bands the nearer side wins.
std::optional<ResizeEdge> resize_edge_at(WindowPoint point, WindowSize size,
                                         ResizeBorder border = RESIZE_BORDER);

// The cursor named as CSS names it, which GDK and the cursor themes know.
std::string_view resize_cursor_name(ResizeEdge edge);

struct WindowRect {
    WindowPoint origin;
    WindowSize size;
};

// Four strips, top, bottom, left and right, that together cover exactly the points that
// resize_edge_at gives an edge; the corners lie in two of them.
std::array<WindowRect, 4> resize_strips(WindowSize size, ResizeBorder border = RESIZE_BORDER);

}  // namespace tw
