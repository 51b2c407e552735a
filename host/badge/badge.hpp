#pragma once
// The count badge: a red disc with a white digit, drawn pixel by pixel with no image file or font.
#include <array>
#include <cstdint>

namespace tw {

inline constexpr int BADGE_SIZE = 32;
inline constexpr std::size_t BADGE_BYTES = BADGE_SIZE * BADGE_SIZE * 4;

using BadgePixels = std::array<std::uint8_t, BADGE_BYTES>;

// Digits 0 to 9, 3 columns by 5 rows each, row by row; 1 = on.
extern const std::array<std::array<std::uint8_t, 15>, 10> BADGE_DIGIT_FONT;

// RGBA, rows top to bottom, not premultiplied. Counts from 9 up show 9. Meant for counts above 0:
// a count of 0 means no badge at all.
BadgePixels render_badge(std::uint32_t count);

}  // namespace tw
