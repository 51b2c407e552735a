/*
 * Sorts the place where a path lives into network, removable, fixed or unknown. kind_of asks
 * statfs for the file system type first, consults the mount table only for FUSE, and looks at the
 * block device's flag in sysfs last. A path that cannot be examined is Unknown; one that matches
 * no test is Fixed.
 */
#include "platform/linux/statfs_drive_types.hpp"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <fstream>
#include <string>

#include "platform/linux/mount_table.hpp"

namespace tw {
namespace {

constexpr long kFuseMagic = 0x65735546;

}  // namespace

bool is_network_fs_type(long type) {
    constexpr std::array<unsigned long, 11> kNetwork = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x5346414F,  // AFS (OpenAFS)
        0x6B414653,  // AFS (kernel)
        0x01021997,  // 9P
        0x73757245,  // Coda
        0x00C36400,  // Ceph
        0x564C,      // NCP
        0x47504653,  // GPFS
    };
    // Keeps the low 32 bits, because f_type is signed and may arrive sign-extended:
    // 0xFFFFFFFFFF534D42 becomes 0xFF534D42 and matches the table.
    const auto value = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
    for (unsigned long magic : kNetwork) {
        if (value == magic)
            return true;
    }
    return false;
}

bool is_network_fuse_type(const std::string& fs_type) {
    constexpr std::array<std::string_view, 10> kNetwork = {
        "sshfs",     "rclone",    "s3fs",     "gcsfuse", "curlftpfs",
        "glusterfs", "ceph-fuse", "smbnetfs", "davfs",   "afpfs-ng"};
    const std::string_view type = fs_type;
    // The name after the five characters of "fuse." must match whole: "fuse.sshfs" gives "sshfs"
    // and matches, while "fuseblk" stops here.
    if (!type.starts_with("fuse.")) {
        return false;
    }
    for (std::string_view name : kNetwork) {
        if (type.substr(5) == name)
            return true;
    }
    return false;
}

DriveKind StatfsDriveTypes::kind_of(const std::filesystem::path& existing) const {
    struct statfs fs {};
    struct stat st {};
    if (::statfs(existing.c_str(), &fs) != 0 || ::stat(existing.c_str(), &st) != 0) {
        return DriveKind::Unknown;
    }
    if (is_network_fs_type(static_cast<long>(fs.f_type))) {
        return DriveKind::Network;
    }
    // All FUSE file systems share this type number, local or remote, so the mount table has to
    // name the subtype.
    if (static_cast<long>(fs.f_type) == kFuseMagic) {
        const auto mounts = linux_mounts::read_mountinfo();
        std::error_code ec;
        const auto* mount =
            linux_mounts::mount_holding(mounts, std::filesystem::canonical(existing, ec));
        if (mount != nullptr && is_network_fuse_type(mount->fs_type)) {
            return DriveKind::Network;
        }
    }
    if (on_removable_device(major(st.st_dev), minor(st.st_dev))) {
        return DriveKind::Removable;
    }
    return DriveKind::Fixed;
}

// For 8:1 the link /sys/dev/block/8:1 may resolve to a folder ending in sda/sda1. That one has a
// "partition" file, so the flag is read from sda.
bool StatfsDriveTypes::on_removable_device(unsigned major_number, unsigned minor_number) const {
    std::error_code ec;
    const auto device = std::filesystem::canonical(
        sys_block_ / (std::to_string(major_number) + ":" + std::to_string(minor_number)), ec);
    if (ec) {
        return false;  // not a block device (tmpfs, overlay): nothing to unplug
    }
    // A partition carries no flag of its own; its disk is the folder above it.
    const auto disk =
        std::filesystem::exists(device / "partition", ec) ? device.parent_path() : device;
    std::ifstream flag(disk / "removable");
    // Stays '0' when the flag file is missing or empty, so the disk then counts as not removable.
    char value = '0';
    flag >> value;
    return value == '1';
}

}  // namespace tw
