/*
 * Declares the lookup of a path's owner and of the process's effective user.
 */
#pragma once
#include "platform/file_owner.hpp"

namespace tw {

class LinuxFileOwners final : public FileOwners {
  public:
    Result<std::uint32_t> owner_of(const std::filesystem::path& path) const override;
    std::uint32_t current_user() const override;
};

}  // namespace tw
