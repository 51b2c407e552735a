/*
 * Checks how an install folder is compared with what a manifest and a game id lead one to expect.
 * The lookups work on manifest entries in memory, while the scans run on real files and links
 * built under a temporary root. Paths match without regard to case, and links are reported rather
 * than followed when looking for unknown files. Paths that climb with ".." are refused with an
 * error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "games/install_scans.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// Makes a one-byte file and any missing parent folders. The stream is a temporary, so the file is
// written and closed before the function returns.
void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(ManifestLookups, KeysFoldCaseAndSeparators) {
    // The sizes are distinct so that they can serve as labels for the entries in the expectations
    // below.
    const std::vector<ManifestFile> files = {{"tarnwick/App/launcher.py", 1, "a"},
                                             {"tarnwick/apple/x", 2, "b"},
                                             {"tarnwick/app", 3, "c"},
                                             {"Tarnwick\\app\\sub\\y.py", 4, "d"},
                                             {"other/z", 5, "e"}};
    // Case is folded and the leading slash is ignored, so this reaches the first entry.
    EXPECT_EQ(find_manifest_entry(files, "/TARNWICK/app/LAUNCHER.py")->size, 1u);
    EXPECT_FALSE(find_manifest_entry(files, "tarnwick/app/missing.py"));

    // Matches are handed out one at a time until next() comes back empty. Entry 4 is found despite
    // its backslashes and capital letter.
    auto under = find_manifest_entry_under(files, "tarnwick/app");
    std::vector<std::uint64_t> sizes;
    while (auto next = under.next()) {
        sizes.push_back(next->size);
    }
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{1, 4}));  // not the sibling "apple", not itself
}

// root is a path only; it comes into being with the first file a test puts below it.
struct ScanFixture : ::testing::Test {
    testing::TempDir dir;
    std::filesystem::path root = dir.path() / "game";
    LinuxLinkTest links;
};

TEST_F(ScanFixture, InstallLooksValidByTheGamesPrograms) {
    // A root that does not exist yet gives a plain false, not an error.
    EXPECT_FALSE(install_looks_valid("cf1", root));
    touch(root / "tarnwick/CF1 Launcher.exe");
    EXPECT_TRUE(install_looks_valid("cf1", root));
    // Each id looks for its own program, so the file that satisfies "cf1" does nothing for
    // "cf1.beta".
    EXPECT_FALSE(install_looks_valid("cf1.beta", root));
    std::filesystem::create_directories(root /
                                        "Cairnfall/GameClientApp.exe");  // a folder does not count
    EXPECT_FALSE(install_looks_valid("cf1.beta", root));
    touch(dir.path() / "elsewhere.exe");
    std::filesystem::create_symlink(dir.path() / "elsewhere.exe", root / "Brackenmoor.exe");
    EXPECT_TRUE(install_looks_valid("brackenmoor", root));  // a link to a file counts
    EXPECT_FALSE(install_looks_valid("nope", root));
}

TEST_F(ScanFixture, UnknownFilesLinksAndMissingFolders) {
    touch(root / "tarnwick/app/launcher.py");
    touch(root / "tarnwick/app/Extra.py");
    touch(root / "tarnwick/app/deep/Listed.PY");
    touch(root / "tarnwick/app/deep/stray.dll");
    std::filesystem::create_directories(dir.path() / "outside");
    // One link lies inside a scanned folder and the next one is itself a folder to scan. Both must
    // be listed by their own path.
    std::filesystem::create_directory_symlink(dir.path() / "outside", root / "tarnwick/app/jump");
    std::filesystem::create_directory_symlink(dir.path() / "outside", root / "tarnwick/runtime");

    // "listed.py" stands for "Listed.PY" on disk, so that file must not be reported.
    const std::vector<std::string> listed = {"tarnwick/app/launcher.py",
                                             "tarnwick/app/deep/listed.py"};
    // "tarnwick/none" does not exist and adds nothing to the result. Found names keep their
    // spelling on disk, and "Extra.py" comes before "deep" because capitals sort first.
    const auto found = find_unknown_files(
        links, root, {"tarnwick/app", "tarnwick/runtime", "tarnwick/none"}, listed);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found,
              (std::vector<std::string>{"tarnwick/app/Extra.py", "tarnwick/app/deep/stray.dll",
                                        "tarnwick/app/jump", "tarnwick/runtime"}));

    // The answer is the part of the path that is the link, not the whole path asked for.
    EXPECT_EQ(find_link_in_path(links, root, "tarnwick/runtime/lib").value(), "tarnwick/runtime");
    EXPECT_EQ(find_link_in_path(links, root, "tarnwick/app/deep").value(), std::nullopt);
    EXPECT_EQ(find_link_in_path(links, root, "../x").error(), "unsafe path in manifest: ../x");
    // There is no folder "a" under root, yet the path is refused instead of being skipped like the
    // missing folder above.
    EXPECT_EQ(find_unknown_files(links, root, {"a/../.."}, listed).error(),
              "unsafe path in manifest: a/../..");
}

}  // namespace
}  // namespace tw
