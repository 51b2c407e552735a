#pragma once
// Whether a folder lies on a disk inside this machine: games go only there.
#include <filesystem>

namespace tw {

enum class DriveKind { Fixed, Network, Removable, Unknown };

class DriveTypes {
  public:
    virtual ~DriveTypes() = default;
    // The kind of the file system that holds the existing path; Unknown when it cannot be read.
    virtual DriveKind kind_of(const std::filesystem::path& existing) const = 0;
};

}  // namespace tw
