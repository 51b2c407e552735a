/*
 * Reports the space available on a path's file system through statvfs.
 */
#pragma once
#include "platform/free_space.hpp"

namespace tw {

class StatvfsFreeSpace final : public FreeSpace {
  public:
    std::optional<std::uint64_t> available_at(const std::filesystem::path& existing) const override;
};

}  // namespace tw
