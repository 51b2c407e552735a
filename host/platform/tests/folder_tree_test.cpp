// Deleting a tree never reaches outside it: not through a link, not into a mount.
#include "platform/folder_tree.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>

#include "common/os_error.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Makes the folders above the file first, so tests can name deep paths without building them. An
// existing file is overwritten.
void write(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// remove_tree gets an open handle to the parent and a name in it, so the fixture opens the folder
// above "game" and leaves it to each test what "game" is.
class FolderTreeTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::TempDir outside;
    fs::path game = dir.path() / "game";
    FolderHandle parent;

    void SetUp() override {
        parent = *FolderHandle::open(dir.path());
        write(outside.path() / "keep.txt", "keep");
        write(outside.path() / "inner/deep.txt", "keep");
    }
};

// The three links cover a folder, a file and a target that does not exist. Each has to go as an
// entry of the tree, or the folders holding them could not be emptied.
TEST_F(FolderTreeTest, LinksGoThemselvesAndWhatTheyPointToStays) {
    write(game / "a/b/c.bin");
    write(game / "top.txt");
    fs::create_directory_symlink(outside.path(), game / "a/linked-dir");
    fs::create_symlink(outside.path() / "keep.txt", game / "linked-file");
    fs::create_symlink(outside.path() / "missing", game / "a/b/dangling");

    ASSERT_TRUE(remove_tree(parent, "game"));
    // symlink_status does not follow links, so a link left at the name would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside.path() / "inner/deep.txt"));
    // Deleting what is already gone succeeds, so a caller may simply repeat a delete.
    EXPECT_TRUE(remove_tree(parent, "game"));  // nothing there: done already
}

TEST_F(FolderTreeTest, TheFolderItselfAsALinkIsRemovedAsALink) {
    fs::create_directory_symlink(outside.path(), game);
    ASSERT_TRUE(remove_tree(parent, "game"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
    EXPECT_TRUE(fs::exists(outside.path() / "inner/deep.txt"));
}

TEST_F(FolderTreeTest, AMountInsideIsNeverEnteredAndTheDeleteFails) {
    write(game / "data/one.bin");
    fs::create_directories(game / "data/mounted");
    if (::mount(outside.path().c_str(), (game / "data/mounted").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
        GTEST_SKIP() << "bind mounts need root: " << last_os_error_text();
    }
    // The mount is undone before the result is checked, since a failed ASSERT would leave it in
    // place.
    auto removed = remove_tree(parent, "game");
    ::umount((game / "data/mounted").c_str());
    ASSERT_FALSE(removed);
    EXPECT_EQ(os_error_text(removed.error()), "a folder in it is mounted from another place");
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside.path() / "inner/deep.txt"));
}

// The third argument lists paths relative to the deleted folder that are kept until everything
// else is gone. If the delete stops early, they are still there.
TEST_F(FolderTreeTest, NamedEntriesGoLastSoAnEarlyStopLeavesThem) {
    write(game / "tarnwick/runtime/pythonw.exe");
    write(game / "tarnwick/runtime/lib.dll");
    write(game / "tarnwick/other.txt");
    write(game / "data/big.bin");
    // A mount stops the delete part-way.
    fs::create_directories(game / "zz");
    const fs::path stuck = game / "zz/stuck";
    fs::create_directories(stuck);
    write(stuck / "inner.txt");
    bool stopped = false;
    // An empty tmpfs covers "stuck" and hides inner.txt. The delete must stop there, though how
    // much it removed before depends on the order in which entries are listed.
    if (::mount("tmpfs", stuck.c_str(), "tmpfs", 0, "size=1m") == 0) {
        auto removed = remove_tree(parent, "game", {"tarnwick/runtime/pythonw.exe"});
        ::umount(stuck.c_str());
        stopped = !removed;
        // Whatever the listing order, the named program is still there.
        EXPECT_TRUE(fs::exists(game / "tarnwick/runtime/pythonw.exe"));
    }
    // With the mount gone the same call finishes, named program included: going last does not mean
    // being spared.
    ASSERT_TRUE(remove_tree(parent, "game", {"tarnwick/runtime/pythonw.exe"}));
    EXPECT_FALSE(fs::exists(game));
    // Skipped only at the end, so the complete delete above is checked even where mounting is not
    // allowed.
    if (!stopped) {
        GTEST_SKIP() << "without root the early stop was not shown";
    }
}

}  // namespace
}  // namespace tw
