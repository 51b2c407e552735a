#include <gtest/gtest.h>

#include "badge/badge.hpp"

namespace tw {
namespace {

std::uint8_t alpha(const BadgePixels& px, int x, int y) {
    return px[(y * BADGE_SIZE + x) * 4 + 3];
}
bool white(const BadgePixels& px, int x, int y) {
    const auto* p = &px[(y * BADGE_SIZE + x) * 4];
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

// Glyph cells lie inside the opaque part of the disc, so they change no alpha value.
TEST(Badge, DiscEdgeCountsAndSampleAlphas) {
    const BadgePixels px = render_badge(1);
    int opaque = 0, clear = 0, partial = 0;
    for (int y = 0; y < BADGE_SIZE; ++y) {
        for (int x = 0; x < BADGE_SIZE; ++x) {
            const auto a = alpha(px, x, y);
            opaque += a == 255;
            clear += a == 0;
            partial += a != 0 && a != 255;
        }
    }
    EXPECT_EQ(opaque, 648);
    EXPECT_EQ(clear, 284);
    EXPECT_EQ(partial, 92);

    struct Sample {
        int x, y;
        std::uint8_t alpha;
    };
    for (const Sample s : {Sample{15, 15, 255},
                           {1, 15, 252},
                           {2, 10, 235},
                           {5, 5, 165},
                           {4, 4, 0},
                           {0, 15, 0},
                           {0, 0, 0},
                           {31, 31, 0},
                           {31, 0, 0},
                           {0, 31, 0}}) {
        EXPECT_EQ(alpha(px, s.x, s.y), s.alpha) << s.x << "," << s.y;
    }
    // The glyph "0" is hollow in the middle, so the centre shows the disc's own colour.
    const BadgePixels zero = render_badge(0);
    const auto* centre = &zero[(15 * BADGE_SIZE + 15) * 4];
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(centre[0], 229);
    EXPECT_EQ(centre[1], 31);
    EXPECT_EQ(centre[2], 43);
}

TEST(Badge, GlyphCellsAreFourByFourAndCountsAboveNineShowNine) {
    // 8: the whole top row of cells is on.
    const BadgePixels eight = render_badge(8);
    for (int y = 6; y <= 9; ++y) {
        for (int x = 10; x <= 21; ++x) {
            EXPECT_TRUE(white(eight, x, y)) << x << "," << y;
        }
    }
    // 1: ".#." on top, so only the middle cell of the top row is white.
    const BadgePixels one = render_badge(1);
    EXPECT_FALSE(white(one, 10, 6));
    EXPECT_TRUE(white(one, 14, 6));
    EXPECT_TRUE(white(one, 17, 9));
    EXPECT_FALSE(white(one, 18, 6));
    // Nothing outside x 10..21, y 6..25 is white.
    int outside = 0;
    for (int y = 0; y < BADGE_SIZE; ++y) {
        for (int x = 0; x < BADGE_SIZE; ++x) {
            outside += white(eight, x, y) && (x < 10 || x > 21 || y < 6 || y > 25);
        }
    }
    EXPECT_EQ(outside, 0);

    EXPECT_EQ(render_badge(10), render_badge(9));
    EXPECT_EQ(render_badge(4294967295u), render_badge(9));
    EXPECT_NE(render_badge(8), render_badge(9));
}

}  // namespace
}  // namespace tw
