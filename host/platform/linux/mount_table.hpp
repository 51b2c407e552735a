#pragma once
// The mounts of this process's view of the file system, from /proc/self/mountinfo.
#include <filesystem>
#include <string>
#include <vector>

namespace tw::linux_mounts {

struct Mount {
    std::string device;  // "major:minor"
    std::string root;    // the folder of the device that is shown at the mount point
    std::filesystem::path mount_point;
    std::string fs_type;  // "ext4", "fuse.sshfs", ...
};

// The entries of the text of a mountinfo file; lines that do not parse are left out.
std::vector<Mount> parse_mountinfo(const std::string& text);

std::vector<Mount> read_mountinfo();

// The mount whose mount point is the longest leading part of the path; nullptr when none.
const Mount* mount_holding(const std::vector<Mount>& mounts, const std::filesystem::path& path);

// True when the path is the mount point of a folder that the table also shows elsewhere: the
// same device is mounted at another place with a root that holds this mount's root (a bind
// mount). A disk mounted once, or a file-system volume of its own, is not such a mount.
bool is_mounted_from_elsewhere(const std::vector<Mount>& mounts, const std::filesystem::path& path);

}  // namespace tw::linux_mounts
