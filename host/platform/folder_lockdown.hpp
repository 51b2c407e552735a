#pragma once
#include <filesystem>

#include "platform/folder_handle.hpp"

namespace tw {

// Makes a folder the launcher created enterable by its owner only. Best effort: a failure leaves
// the folder with the rights it was created with. The folder is the open one, never the path
// again, which names it for the record only.
class FolderLockdown {
  public:
    virtual ~FolderLockdown() = default;
    virtual void lock_down(const FolderHandle& folder, const std::filesystem::path& path) = 0;
};

}  // namespace tw
