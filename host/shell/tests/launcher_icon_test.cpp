/*
 * Checks the launcher's icon images and how they are installed into an icon theme below a data
 * folder. One test looks at the images themselves and reads the PNG headers by hand. The other
 * installs them into a temporary folder, damages one file and installs again, then blocks a size
 * folder to see the failure reported. Contents are compared as whole byte strings, and an
 * unchanged inode number shows that a file was not replaced by a new one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/launcher_icon.hpp"
#include "shell/launcher_icon_images.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string text_of(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// PNG stores its integers most significant byte first, so the bytes 00 00 02 00 give 512. The
// indexing is unchecked: the caller makes sure that at + 3 lies inside the span.
std::uint32_t big_endian(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The sizes desktops and icon themes look for, each a PNG drawn at that size, and the page's own
// logo as the scalable one.
TEST(LauncherIcon, ThePagesLogoInEverySizeAsPngAndAsSvg) {
    const auto images = launcher_icon_images();
    std::vector<int> sizes;
    for (const auto& image : images) {
        sizes.push_back(image.size);
        // Size 0 marks the SVG, which has no PNG header to check.
        if (image.size == 0)
            continue;
        // The 8-byte signature is followed by the IHDR chunk: its length at 8, its type at 12, the
        // width at 16 and the height at 20. The reads below go up to byte 23, so a shorter image
        // must stop the test here.
        ASSERT_GT(image.bytes.size(), 24u);
        EXPECT_EQ(text_of(image.bytes.first(8)), "\x89PNG\r\n\x1a\n") << image.size;
        EXPECT_EQ(text_of(image.bytes.subspan(12, 4)), "IHDR");
        EXPECT_EQ(big_endian(image.bytes, 16), static_cast<std::uint32_t>(image.size));
        EXPECT_EQ(big_endian(image.bytes, 20), static_cast<std::uint32_t>(image.size));
    }
    // The order matters too: back() below has to be the SVG, and the next test takes front() as
    // the 16-pixel image.
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256, 512, 0}));
    const fs::path logo = fs::path(TW_SOURCE_DIR) / "web/src/screens/shell/mark.svg";
    EXPECT_EQ(text_of(images.back().bytes), read(logo));
}

TEST(LauncherIcon, InstalledIntoTheUsersIconThemeAndRewrittenOnlyWhereItDiffers) {
    testing::TempDir temp;
    const fs::path data = temp.path() / ".local/share";
    const auto installed = install_launcher_icon(data, "uk.tarnwick.launcher");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, data / "icons/hicolor/512x512/apps/uk.tarnwick.launcher.png");
    for (const auto& image : launcher_icon_images()) {
        const fs::path file = launcher_icon_file(data, "uk.tarnwick.launcher", image.size);
        EXPECT_EQ(read(file), text_of(image.bytes)) << file;
    }
    EXPECT_EQ(launcher_icon_file(data, "uk.tarnwick.launcher", 0),
              data / "icons/hicolor/scalable/apps/uk.tarnwick.launcher.svg");
    EXPECT_EQ(launcher_icon_file(data, "uk.tarnwick.launcher", 48),
              data / "icons/hicolor/48x48/apps/uk.tarnwick.launcher.png");

    const fs::path small = launcher_icon_file(data, "uk.tarnwick.launcher", 16);
    const fs::path large = launcher_icon_file(data, "uk.tarnwick.launcher", 512);
    const ino_t kept = inode(large);
    std::ofstream(small, std::ios::binary) << "damaged";
    ASSERT_TRUE(install_launcher_icon(data, "uk.tarnwick.launcher"));
    EXPECT_EQ(inode(large), kept);  // the same bytes: left alone
    EXPECT_EQ(read(small), text_of(launcher_icon_images().front().bytes));

    // A plain file in the place of a size folder keeps that folder from being made, so the install
    // has to return the system's error.
    fs::remove_all(data / "icons/hicolor/32x32");
    std::ofstream(data / "icons/hicolor/32x32", std::ios::binary) << "a file, not a folder";
    const auto blocked = install_launcher_icon(data, "uk.tarnwick.launcher");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
}

}  // namespace
}  // namespace tw
