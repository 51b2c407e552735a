#pragma once
#include <filesystem>

#include "platform/drive_type.hpp"

namespace tw {

// Network file systems by their statfs type (and FUSE mounts by their mount-table subtype);
// removable disks by the "removable" flag of the block device in /sys.
class StatfsDriveTypes final : public DriveTypes {
  public:
    explicit StatfsDriveTypes(std::filesystem::path sys_block = "/sys/dev/block")
        : sys_block_(std::move(sys_block)) {}
    DriveKind kind_of(const std::filesystem::path& existing) const override;

  private:
    bool on_removable_device(unsigned major, unsigned minor) const;

    std::filesystem::path sys_block_;
};

// The statfs type numbers of network file systems (NFS, SMB/CIFS, AFS, 9P, Coda, Ceph, NCP).
bool is_network_fs_type(long type);
// FUSE subtypes ("fuse.sshfs") that reach other machines.
bool is_network_fuse_type(const std::string& fs_type);

}  // namespace tw
