#pragma once
// The launcher's icon as compiled into the program: the page's logo as SVG and drawn as PNG in
// the sizes desktops look for.
#include <span>

namespace tw {

struct LauncherIconImage {
    int size = 0;  // width and height of a PNG; 0 for the SVG
    std::span<const unsigned char> bytes;
};

// Smallest PNG first, the SVG last.
std::span<const LauncherIconImage> launcher_icon_images();

}  // namespace tw
