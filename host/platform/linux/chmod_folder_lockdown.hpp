#pragma once
#include "platform/folder_lockdown.hpp"

namespace tw {

// chmod 0700: only the owner may list, enter or change the folder.
class ChmodFolderLockdown final : public FolderLockdown {
  public:
    void lock_down(const FolderHandle& folder, const std::filesystem::path& path) override;
};

}  // namespace tw
