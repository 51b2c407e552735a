#pragma once
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/link_test.hpp"
#include "platform/linux/mount_table.hpp"

namespace tw {

// lstat, plus the mount table for folders mounted from another place. The table is read again
// when it is more than two seconds old, so a scan over thousands of entries reads it once.
class LinuxLinkTest final : public LinkTest {
  public:
    Result<OwnKind> own_kind(const std::filesystem::path& path) const override;

  private:
    bool mounted_from_elsewhere(const std::filesystem::path& path) const;

    mutable std::mutex mutex_;
    mutable std::vector<linux_mounts::Mount> mounts_;
    mutable std::chrono::steady_clock::time_point read_at_{};
};

}  // namespace tw
