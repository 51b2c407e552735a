#pragma once
// A count badge drawn onto a window's icon, found by the window's label.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tw {

// Rows top to bottom, 4 bytes per pixel (red, green, blue, alpha), not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

class WindowIcons {
  public:
    virtual ~WindowIcons() = default;
    // Puts the badge on the window's icon, replacing an earlier one.
    virtual Status set_badge(const std::string& label, const RgbaImage& badge) = 0;
    // Gives the window its plain icon back; succeeds when there was no badge.
    virtual Status clear_badge(const std::string& label) = 0;
};

}  // namespace tw
