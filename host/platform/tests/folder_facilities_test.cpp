/*
 * Checks the Linux platform classes mostly against real entries in a temporary folder: an entry's
 * kind and owner, its drive's type and free space, closing a folder to others, and reading and
 * writing whole files. Two inputs are made up instead: the mount table is parsed from text in the
 * test, and the removable flag is read from a small copy of a device tree. The tests share no
 * state and need no order among them. Where rights are lacking, a refused bind mount skips its
 * test, while a refused change of owner fails it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sys/mount.h>

#include <fstream>

#include "platform/linux/chmod_folder_lockdown.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/linux/mount_table.hpp"
#include "platform/linux/statfs_drive_types.hpp"
#include "platform/linux/statvfs_free_space.hpp"
#include "platform/whole_file.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// own_kind answers for the entry at the path and not for what a link leads to. So a link to a
// folder is a Link, not a Directory, and a dangling link is a Link, not Missing.
TEST(LinuxLinkTest, KindsOfRealEntries) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything looks at it.
    std::ofstream(dir.path() / "file") << "x";
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "dir-link");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    ::mkfifo((dir.path() / "pipe").c_str(), 0600);

    const LinuxLinkTest links;
    EXPECT_EQ(*links.own_kind(dir.path() / "folder"), OwnKind::Directory);
    EXPECT_EQ(*links.own_kind(dir.path() / "file"), OwnKind::File);
    EXPECT_EQ(*links.own_kind(dir.path() / "dir-link"), OwnKind::Link);
    EXPECT_EQ(*links.own_kind(dir.path() / "dangling"), OwnKind::Link);
    EXPECT_EQ(*links.own_kind(dir.path() / "pipe"), OwnKind::Other);
    EXPECT_EQ(*links.own_kind(dir.path() / "missing"), OwnKind::Missing);
    // A path that goes on below a plain file counts as Missing too, not as an error.
    EXPECT_EQ(*links.own_kind(dir.path() / "file/below"), OwnKind::Missing);
}

TEST(LinuxLinkTest, AFolderMountedFromElsewhereIsALink) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::create_directories(dir.path() / "shown");
    // MS_BIND shows the folder "real" a second time at "shown". It takes mount rights, so a
    // refusal skips the test instead of failing it.
    if (::mount((dir.path() / "real").c_str(), (dir.path() / "shown").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
        GTEST_SKIP() << "bind mounts are not permitted here";
    }
    const LinuxLinkTest links;
    // Both answers are taken while the mount stands and checked only after it is gone, so nothing
    // that happens in a check can leave it behind.
    const auto shown = links.own_kind(dir.path() / "shown");
    const auto real = links.own_kind(dir.path() / "real");
    ::umount((dir.path() / "shown").c_str());
    EXPECT_EQ(*shown, OwnKind::Link);
    // Only the place where the folder is shown again counts as a link; its source stays an
    // ordinary folder.
    EXPECT_EQ(*real, OwnKind::Directory);
}

// Whether a mount counts as a link depends on its device and on the part of it that is shown.
// Device 8:1 is already whole at /, so its /opt/games shown under /home/me is a link. The two
// parts of 0:40, /@games and /@, do not contain each other, so neither is one. Of the two mounts
// of 8:3, the later one, /mnt/b, is.
TEST(MountTable, BindMountsCountAsLinksButVolumesDoNot) {
    // A root file system, a home volume of its own, a btrfs subvolume, a bind mount of a folder
    // of the root file system and a second mount of one disk, with an escaped blank.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
        "24 22 0:40 /@games /srv/games rw - btrfs /dev/sdb1 rw\n"
        "25 22 0:40 /@ /data rw - btrfs /dev/sdb1 rw\n"
        "26 23 8:1 /opt/games /home/me/My\\040Games rw shared:1 - ext4 /dev/sda1 rw\n"
        "27 22 8:3 / /mnt/a rw - ext4 /dev/sdc1 rw\n"
        "28 22 8:3 / /mnt/b rw - ext4 /dev/sdc1 rw\n"
        "garbage line\n";
    const auto mounts = linux_mounts::parse_mountinfo(text);
    // Eight lines go in and seven mounts come out: the line that does not parse is dropped without
    // failing the rest.
    ASSERT_EQ(mounts.size(), 7u);
    // Mounts keep the order of the text, so index 4 is the fifth line. The table writes a blank as
    // a backslash and octal 040, and the parser has to turn it back, or no real path would match.
    EXPECT_EQ(mounts[4].mount_point, fs::path("/home/me/My Games"));
    using linux_mounts::is_mounted_from_elsewhere;
    EXPECT_FALSE(is_mounted_from_elsewhere(mounts, "/"));
    EXPECT_FALSE(is_mounted_from_elsewhere(mounts, "/home"));
    EXPECT_FALSE(is_mounted_from_elsewhere(mounts, "/srv/games"));
    EXPECT_FALSE(is_mounted_from_elsewhere(mounts, "/data"));
    EXPECT_TRUE(is_mounted_from_elsewhere(mounts, "/home/me/My Games"));
    // The slash at the end must not hide the match with the mount point /mnt/b.
    EXPECT_TRUE(is_mounted_from_elsewhere(mounts, "/mnt/b/"));
    EXPECT_FALSE(is_mounted_from_elsewhere(mounts, "/home/me"));  // not a mount point

    EXPECT_EQ(linux_mounts::mount_holding(mounts, "/home/me/My Games/cf1")->fs_type, "ext4");
    // Both / and /home hold this path; the deepest mount point wins.
    EXPECT_EQ(linux_mounts::mount_holding(mounts, "/home/me/x")->mount_point, fs::path("/home"));
    // Whole path parts are compared, not letters: /homework begins with the text /home but does
    // not lie beneath it.
    EXPECT_EQ(linux_mounts::mount_holding(mounts, "/homework")->mount_point, fs::path("/"));
}

TEST(LinuxFileOwners, OwnerOfTheEntryItself) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "theirs");
    // Giving a folder to another user needs root or the matching capability. The ids are plain
    // numbers and need no account behind them.
    ASSERT_EQ(::chown((dir.path() / "theirs").c_str(), 54321, 54321), 0);
    fs::create_directory_symlink(dir.path() / "theirs", dir.path() / "link");
    // lchown changes the link itself, where chown would follow it to the folder. Link and target
    // now have different owners, so the answer for "link" shows which of the two was read.
    ASSERT_EQ(::lchown((dir.path() / "link").c_str(), 54322, 54322), 0);

    const LinuxFileOwners owners;
    EXPECT_EQ(owners.current_user(), ::geteuid());
    EXPECT_EQ(*owners.owner_of(dir.path() / "theirs"), 54321u);
    EXPECT_EQ(*owners.owner_of(dir.path() / "link"), 54322u);
    EXPECT_EQ(owners.owner_of(dir.path() / "missing").error(),
              "No such file or directory (os error 2)");
}

TEST(StatfsDriveTypes, LocalFolderIsFixedAndNetworkTypesAreKnown) {
    testing::TempDir dir;
    EXPECT_EQ(StatfsDriveTypes().kind_of(dir.path()), DriveKind::Fixed);
    // A folder that cannot be asked about gives Unknown, a kind of its own, and not Fixed.
    EXPECT_EQ(StatfsDriveTypes().kind_of(dir.path() / "missing"), DriveKind::Unknown);
    // Two of these values need all 32 bits. As long they stay positive on 64-bit Linux, where an
    // int would not hold them.
    for (long type : {0x6969L, 0xFF534D42L, 0xFE534D42L, 0x517BL, 0x01021997L}) {
        EXPECT_TRUE(is_network_fs_type(type)) << std::hex << type;
    }
    for (long type : {0xEF53L /* ext4 */, 0x01021994L /* tmpfs */, 0x9123683EL /* btrfs */}) {
        EXPECT_FALSE(is_network_fs_type(type)) << std::hex << type;
    }
    // FUSE types are told apart by their full name, prefix included: "fuse.sshfs" is a network
    // type, bare "sshfs" is not.
    EXPECT_TRUE(is_network_fuse_type("fuse.sshfs"));
    EXPECT_FALSE(is_network_fuse_type("fuse.gvfsd-fuse-local"));
    EXPECT_FALSE(is_network_fuse_type("sshfs"));
}

// A partition's folder has no removable flag of its own here; the flag lies one level up, in the
// disk's folder. The lookup must therefore go from the device number through the link to part1 and
// on to usbdisk.
TEST(StatfsDriveTypes, RemovableFlagOfTheDiskOrItsPartition) {
    // A /sys/dev/block stand-in: the device of the test folder as a partition of a removable disk.
    testing::TempDir dir;
    struct stat st {};
    // The real device number is needed because kind_of is asked about a real folder and looks that
    // folder's device up in the made-up tree.
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const auto sys = dir.path() / "sys";
    fs::create_directories(sys / "devices/usbdisk/part1");
    std::ofstream(sys / "devices/usbdisk/removable") << "1\n";
    std::ofstream(sys / "devices/usbdisk/part1/partition") << "1\n";
    fs::create_directories(sys / "block");
    // Entries are named major:minor, such as 8:1 for major 8 and minor 1.
    const std::string name =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    fs::create_directory_symlink(sys / "devices/usbdisk/part1", sys / "block" / name);
    EXPECT_EQ(StatfsDriveTypes(sys / "block").kind_of(dir.path()), DriveKind::Removable);

    // Opening the file again empties it first, so it now holds only 0. The flag file still exists,
    // which shows that its value decides and not its presence.
    std::ofstream(sys / "devices/usbdisk/removable") << "0\n";
    EXPECT_EQ(StatfsDriveTypes(sys / "block").kind_of(dir.path()), DriveKind::Fixed);
}

TEST(StatvfsFreeSpace, AnswersForAnExistingFolderOnly) {
    testing::TempDir dir;
    const auto free = StatvfsFreeSpace().available_at(dir.path());
    // The value is read on the next line, so a failed answer must end the test here.
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(StatvfsFreeSpace().available_at(dir.path() / "missing"));
}

TEST(ChmodFolderLockdown, OnlyTheOwnerMayEnter) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "top");
    // Opened to everybody first, so that the narrow rights found later can come only from
    // lock_down and not from the process's umask.
    fs::permissions(dir.path() / "top", fs::perms::all);
    ChmodFolderLockdown().lock_down(*FolderHandle::open(dir.path() / "top"), dir.path() / "top");
    // The mask keeps the nine read, write and enter bits and drops the special ones, so 0777 must
    // have become exactly 0700.
    EXPECT_EQ(fs::status(dir.path() / "top").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(WholeFile, MissingUnreadableNotPlainAndWritten) {
    testing::TempDir dir;
    // A missing file is a successful answer with no content, not an error. The result is thus an
    // optional inside an expected, which is why content is read with two stars below.
    EXPECT_EQ(*read_whole_file(dir.path() / "none"), std::nullopt);
    fs::create_directories(dir.path() / "folder");
    EXPECT_EQ(read_whole_file(dir.path() / "folder").error(), "Is a directory (os error 21)");
    // A pipe (or a link to one) is never waited on: no writer would ever come.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "pipe", dir.path() / "to-pipe");
    EXPECT_EQ(read_whole_file(dir.path() / "pipe").error(), "not a plain file");
    // The kind that counts is that of the link's target, so a link does not get a pipe past the
    // check.
    EXPECT_EQ(read_whole_file(dir.path() / "to-pipe").error(), "not a plain file");
    std::ofstream(dir.path() / "real") << "real";
    fs::create_symlink(dir.path() / "real", dir.path() / "to-real");
    EXPECT_EQ(**read_whole_file(dir.path() / "to-real"), "real");
    // Links are followed unless the caller passes Refused; then even a link to a plain file fails.
    EXPECT_FALSE(read_whole_file(dir.path() / "to-real", LinkAtName::Refused));

    ASSERT_TRUE(write_whole_file_synced(dir.path() / "f", "one"));
    // The second text is shorter on purpose: if the old content were not cut off, the file would
    // read "twe".
    ASSERT_TRUE(write_whole_file_synced(dir.path() / "f", "tw"));
    EXPECT_EQ(**read_whole_file(dir.path() / "f"), "tw");
    EXPECT_EQ(create_new_file_synced(dir.path() / "f", "x").error(), "File exists (os error 17)");
    ASSERT_TRUE(replace_file(dir.path() / "f", dir.path() / "g"));
    // The first call moved f to the name g, so nothing is left at f to move again.
    EXPECT_EQ(replace_file(dir.path() / "f", dir.path() / "g").error(),
              "No such file or directory (os error 2)");

    // A link left at the temporary name is replaced, never written through.
    std::ofstream(dir.path() / "elsewhere") << "untouched";
    // The atomic write uses the target's name with .tmp added, so this link sits just where the
    // temporary file has to go.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "book.json.tmp");
    ASSERT_TRUE(write_whole_file_atomic(dir.path() / "book.json", "{}"));
    EXPECT_EQ(**read_whole_file(dir.path() / "book.json"), "{}");
    EXPECT_EQ(**read_whole_file(dir.path() / "elsewhere"), "untouched");
    // symlink_status looks at the name itself, so a link still lying there would be noticed as
    // well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "book.json.tmp")));
}

}  // namespace
}  // namespace tw
