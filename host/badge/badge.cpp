/*
 * Paints a 32 by 32 badge in two passes: the disc colour on every pixel, with alpha shaping the
 * round edge, then white blocks for the digit. The digit must come second, because each write
 * replaces both colour and alpha.
 */
#include "badge/badge.hpp"

#include <algorithm>
#include <cmath>

namespace tw {

// clang-format off
const std::array<std::array<std::uint8_t, 15>, 10> BADGE_DIGIT_FONT = {{
    {1,1,1, 1,0,1, 1,0,1, 1,0,1, 1,1,1},
    {0,1,0, 1,1,0, 0,1,0, 0,1,0, 1,1,1},
    {1,1,1, 0,0,1, 1,1,1, 1,0,0, 1,1,1},
    {1,1,1, 0,0,1, 1,1,1, 0,0,1, 1,1,1},
    {1,0,1, 1,0,1, 1,1,1, 0,0,1, 0,0,1},
    {1,1,1, 1,0,0, 1,1,1, 0,0,1, 1,1,1},
    {1,1,1, 1,0,0, 1,1,1, 1,0,1, 1,1,1},
    {1,1,1, 0,0,1, 0,1,0, 0,1,0, 0,1,0},
    {1,1,1, 1,0,1, 1,1,1, 1,0,1, 1,1,1},
    {1,1,1, 1,0,1, 1,1,1, 0,0,1, 1,1,1},
}};
// clang-format on

namespace {

constexpr std::uint8_t kDisc[3] = {229, 31, 43};

void put(BadgePixels& px, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
         std::uint8_t a) {
    const std::size_t i =
        (static_cast<std::size_t>(y) * BADGE_SIZE + static_cast<std::size_t>(x)) * 4;
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
}

// Single precision on purpose: the soft edge's alpha values are defined by float arithmetic.
std::uint8_t disc_alpha(int x, int y) {
    // The centre lies between pixels 15 and 16. Alpha falls from 1 to 0 between distances 14.5 and
    // 15.5: pixel (1,15) is about 14.509 away, giving 0.991 * 255 = 252.8, cut to 252.
    const float dx = static_cast<float>(x) - 15.5f;
    const float dy = static_cast<float>(y) - 15.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float a = std::clamp(0.5f - (d - 15.0f), 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(a * 255.0f, 0.0f, 255.0f));
}

}  // namespace

BadgePixels render_badge(std::uint32_t count) {
    BadgePixels px{};
    for (int y = 0; y < BADGE_SIZE; ++y) {
        for (int x = 0; x < BADGE_SIZE; ++x) {
            put(px, x, y, kDisc[0], kDisc[1], kDisc[2], disc_alpha(x, y));
        }
    }
    // The cap keeps the index inside the ten glyphs.
    const auto& glyph = BADGE_DIGIT_FONT[std::min<std::uint32_t>(count, 9)];
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (glyph[static_cast<std::size_t>(r * 3 + c)] == 0) {
                continue;
            }
            // Each font cell becomes 4 by 4 pixels, so the digit covers x 10 to 21 and y 6 to 25.
            for (int y = 6 + 4 * r; y <= 9 + 4 * r; ++y) {
                for (int x = 10 + 4 * c; x <= 13 + 4 * c; ++x) {
                    put(px, x, y, 255, 255, 255, 255);
                }
            }
        }
    }
    return px;
}

}  // namespace tw
