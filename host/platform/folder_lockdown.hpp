#pragma once
#include <filesystem>

namespace tw {

// Makes a folder the launcher created enterable by its owner only. Best effort: a failure leaves
// the folder with the rights it was created with.
class FolderLockdown {
  public:
    virtual ~FolderLockdown() = default;
    virtual void lock_down(const std::filesystem::path& folder) = 0;
};

}  // namespace tw
