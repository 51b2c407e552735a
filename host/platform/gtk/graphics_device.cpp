/*
 * Looks in /dev/dri for a name starting with "renderD", such as renderD128; a folder that cannot
 * be read counts as none.
 */
#include "platform/gtk/graphics_device.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tw {

bool gpu_render_node_present() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (std::string_view(it->path().filename().native()).starts_with("renderD"))
            return true;
    }
    return false;
}

}  // namespace tw
