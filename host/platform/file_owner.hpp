#pragma once
// Who owns a folder, and who the launcher runs as: the owner rule inside the games root accepts
// folders of the system account and of the launcher's own user only.
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"

namespace tw {

class FileOwners {
  public:
    virtual ~FileOwners() = default;
    // The owner uid of the entry itself (links are not followed); the system's message on error.
    virtual Result<std::uint32_t> owner_of(const std::filesystem::path& path) const = 0;
    // The effective uid of this process.
    virtual std::uint32_t current_user() const = 0;
};

}  // namespace tw
