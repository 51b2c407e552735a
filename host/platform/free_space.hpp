#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw {

class FreeSpace {
  public:
    virtual ~FreeSpace() = default;
    // Bytes available to this user on the file system of the existing path; none on failure.
    virtual std::optional<std::uint64_t> available_at(
        const std::filesystem::path& existing) const = 0;
};

}  // namespace tw
