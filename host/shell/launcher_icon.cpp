/*
 * Walks the compiled-in images, works out each one's place in the icon theme and writes it there
 * unless the same bytes are already on disk. The first error ends the walk, and images handled
 * before it stay written.
 */
#include "shell/launcher_icon.hpp"

#include <string_view>

#include "platform/text_files.hpp"
#include "shell/launcher_icon_images.hpp"

namespace tw {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Status ensure_icon_file(const std::filesystem::path& file, std::string_view bytes) {
    const auto current = read_text_file(file);
    // A failed read is treated like a missing file: the write is tried, and its result becomes the
    // answer.
    if (current && *current && **current == bytes) {
        return {};
    }
    return write_text_file(file, bytes, std::filesystem::perms(0644));
}

}  // namespace

std::filesystem::path launcher_icon_file(const std::filesystem::path& data_home,
                                         const std::string& name, int size) {
    const auto theme = data_home / "icons" / "hicolor";
    if (size == 0) {
        return theme / "scalable" / "apps" / (name + ".svg");
    }
    const auto folder = std::to_string(size) + "x" + std::to_string(size);
    return theme / folder / "apps" / (name + ".png");
}

Result<std::filesystem::path> install_launcher_icon(const std::filesystem::path& data_home,
                                                    const std::string& name) {
    std::filesystem::path largest;
    int largest_size = 0;
    for (const LauncherIconImage& image : launcher_icon_images()) {
        const auto file = launcher_icon_file(data_home, name, image.size);
        if (auto written = ensure_icon_file(file, as_text(image.bytes)); !written) {
            return fail(written.error());
        }
        // The SVG's size is 0 and cannot pass this strict comparison, so only a PNG can be
        // answered.
        if (image.size > largest_size) {
            largest_size = image.size;
            largest = file;
        }
    }
    return largest;
}

}  // namespace tw
