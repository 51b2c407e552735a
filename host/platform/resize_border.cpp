/*
 * Sorts a point of a frameless window into the edge or corner it would resize, and gives the
 * cursor name and the overlay strips for that band. Each axis is judged on its own by band_side,
 * and edge_of joins the two answers into one direction. The functions keep no state, so the result
 * depends on the arguments alone.
 */
#include "platform/resize_border.hpp"

#include <algorithm>

namespace tw {

namespace {

enum class Side { None, Low, High };

// Where a coordinate lies along one axis: in the low band, the high band, or neither. On an axis
// shorter than two bands both would hold, and the nearer end decides.
Side band_side(int at, int length, int band) {
    const bool low = at < band;
    const bool high = at >= length - band;
    // With length 8 and band 5, points 3 and 4 lie in both bands: 3 is nearer the start and gives
    // Low, 4 is as far from either end and gives High.
    if (low && high)
        return at < length - at ? Side::Low : Side::High;
    return low ? Side::Low : (high ? Side::High : Side::None);
}

// At least one side must be set: two None values would fall through to East. resize_edge_at
// returns before this call in that case.
ResizeEdge edge_of(Side vertical, Side horizontal) {
    if (vertical == Side::Low) {
        return horizontal == Side::Low    ? ResizeEdge::NorthWest
               : horizontal == Side::High ? ResizeEdge::NorthEast
                                          : ResizeEdge::North;
    }
    if (vertical == Side::High) {
        return horizontal == Side::Low    ? ResizeEdge::SouthWest
               : horizontal == Side::High ? ResizeEdge::SouthEast
                                          : ResizeEdge::South;
    }
    return horizontal == Side::Low ? ResizeEdge::West : ResizeEdge::East;
}

}  // namespace

bool resize_border_active(const ResizeWindowState& state) {
    return state.resizable && !state.decorated && !state.maximized && !state.fullscreen;
}

std::optional<ResizeEdge> resize_edge_at(WindowPoint point, WindowSize size, ResizeBorder border) {
    // The far edges are exclusive. Without this check a negative coordinate would count as Low and
    // one past the end as High.
    if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height)
        return std::nullopt;
    const Side vertical = band_side(point.y, size.height, border.thickness);
    const Side horizontal = band_side(point.x, size.width, border.thickness);
    if (vertical == Side::None && horizontal == Side::None)
        return std::nullopt;
    // Within the band, the stretch next to a corner takes both directions, so a corner is more
    // than the few pixels where two bands cross.
    const int corner = std::max(border.corner, border.thickness);
    const Side vertical_near = band_side(point.y, size.height, corner);
    const Side horizontal_near = band_side(point.x, size.width, corner);
    // The wider reach only fills an axis the band left at None. In an 800 by 600 window with the
    // default border, (10, 2) gives NorthWest, (400, 2) North, and (10, 10) has already returned
    // none.
    return edge_of(vertical != Side::None ? vertical : vertical_near,
                   horizontal != Side::None ? horizontal : horizontal_near);
}

std::string_view resize_cursor_name(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::North:
            return "n-resize";
        case ResizeEdge::South:
            return "s-resize";
        case ResizeEdge::East:
            return "e-resize";
        case ResizeEdge::West:
            return "w-resize";
        case ResizeEdge::NorthEast:
            return "ne-resize";
        case ResizeEdge::NorthWest:
            return "nw-resize";
        case ResizeEdge::SouthEast:
            return "se-resize";
        case ResizeEdge::SouthWest:
            return "sw-resize";
    }
    return "default";
}

std::array<WindowRect, 4> resize_strips(WindowSize size, ResizeBorder border) {
    // Clamped so that no strip reaches outside a window thinner than the band.
    const int band_x = std::min(border.thickness, size.width);
    const int band_y = std::min(border.thickness, size.height);
    return {{
        {{0, 0}, {size.width, band_y}},
        {{0, size.height - band_y}, {size.width, band_y}},
        {{0, 0}, {band_x, size.height}},
        {{size.width - band_x, 0}, {band_x, size.height}},
    }};
}

}  // namespace tw
