/*
 * Checks the resize border of a frameless window: when a window has one, which edge or corner a
 * point belongs to, which strips cover it, and which cursor each edge shows. The strips and the
 * point lookup are two descriptions of the same area, so they are compared pixel by pixel. Tests
 * that pass no border use the default one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/resize_border.hpp"

namespace tw {
namespace {

using E = ResizeEdge;

TEST(ResizeBorder, OnlyAFramelessResizableWindowThatDoesNotFillItsMonitorHasOne) {
    struct Case {
        ResizeWindowState state;
        bool active;
    };
    for (const Case& c : {
             // Each refused case differs from this one in a single field, so each condition is
             // shown to be enough by itself.
             Case{{.resizable = true}, true},
             Case{{.resizable = false}, false},
             Case{{.resizable = true, .decorated = true}, false},
             Case{{.resizable = true, .maximized = true}, false},
             Case{{.resizable = true, .fullscreen = true}, false},
         }) {
        EXPECT_EQ(resize_border_active(c.state), c.active)
            << c.state.resizable << c.state.decorated << c.state.maximized << c.state.fullscreen;
    }
}

TEST(ResizeBorder, APointResizesTheEdgeOrCornerItIsIn) {
    const WindowSize size{800, 600};
    // A band 5 pixels deep and corner stretches 16 pixels long. On 800 by 600 the bands are x 0 to
    // 4 and 795 to 799, y 0 to 4 and 595 to 599; the right-hand corner stretch along the top
    // starts at x 784.
    const ResizeBorder border{5, 16};
    struct Case {
        WindowPoint point;
        std::optional<ResizeEdge> edge;
    };
    for (const Case& c : {
             Case{{0, 0}, E::NorthWest},
             Case{{799, 599}, E::SouthEast},
             Case{{0, 599}, E::SouthWest},
             Case{{799, 0}, E::NorthEast},
             Case{{400, 0}, E::North},
             Case{{400, 4}, E::North},
             Case{{400, 5}, std::nullopt},  // the page's first pixel past the band
             Case{{400, 595}, E::South},
             Case{{400, 594}, std::nullopt},
             Case{{795, 300}, E::East},
             Case{{794, 300}, std::nullopt},
             Case{{4, 300}, E::West},
             // Along a side, the stretch next to a corner resizes both ways.
             Case{{799, 15}, E::NorthEast},
             Case{{799, 16}, E::East},
             Case{{784, 2}, E::NorthEast},
             Case{{783, 2}, E::North},
             Case{{15, 597}, E::SouthWest},
             Case{{10, 10}, std::nullopt},  // inside both corner stretches but in no band
             // Outside the window nothing is resized from it.
             Case{{-1, 0}, std::nullopt},
             Case{{800, 300}, std::nullopt},
             Case{{400, 600}, std::nullopt},
         }) {
        EXPECT_EQ(resize_edge_at(c.point, size, border), c.edge) << c.point.x << "," << c.point.y;
    }
}

TEST(ResizeBorder, OnAWindowNarrowerThanTwoBandsTheNearerSideWins) {
    const WindowSize narrow{8, 600};
    // In a width of 8 the last column is 7: x 2 is 2 from the left and 5 from the right, so west
    // wins, and x 5 is the mirror case.
    EXPECT_EQ(resize_edge_at({2, 300}, narrow), E::West);
    EXPECT_EQ(resize_edge_at({5, 300}, narrow), E::East);
    EXPECT_EQ(resize_edge_at({5, 0}, narrow), E::NorthEast);
}

TEST(ResizeBorder, TheStripsCoverExactlyThePointsThatResize) {
    // Every point of a small window, so corners, bands and the inside all meet the rule.
    for (const WindowSize size : {WindowSize{60, 40}, WindowSize{9, 40}, WindowSize{30, 30}}) {
        const auto strips = resize_strips(size);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                bool in_strip = false;
                for (const WindowRect& r : strips) {
                    // The rectangles are half open: origin plus size is the first pixel outside.
                    // Only the union counts, so strips may overlap.
                    in_strip = in_strip || (x >= r.origin.x && x < r.origin.x + r.size.width &&
                                            y >= r.origin.y && y < r.origin.y + r.size.height);
                }
                EXPECT_EQ(in_strip, resize_edge_at({x, y}, size).has_value())
                    << size.width << "x" << size.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(ResizeBorder, EachEdgeHasItsOwnResizeCursor) {
    // Two edges sharing a name would leave fewer than eight entries in the set.
    std::set<std::string> names;
    for (const E edge : {E::North, E::South, E::East, E::West, E::NorthEast, E::NorthWest,
                         E::SouthEast, E::SouthWest}) {
        names.insert(std::string(resize_cursor_name(edge)));
    }
    EXPECT_EQ(names, (std::set<std::string>{"n-resize", "s-resize", "e-resize", "w-resize",
                                            "ne-resize", "nw-resize", "se-resize", "sw-resize"}));
    // The set does not tell which edge gave which name, so two pairings are checked directly.
    EXPECT_EQ(resize_cursor_name(E::SouthEast), "se-resize");
    EXPECT_EQ(resize_cursor_name(E::West), "w-resize");
}

}  // namespace
}  // namespace tw
