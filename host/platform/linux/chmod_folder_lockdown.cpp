#include "platform/linux/chmod_folder_lockdown.hpp"

#include <sys/stat.h>

namespace tw {

void ChmodFolderLockdown::lock_down(const FolderHandle& folder, const std::filesystem::path&) {
    // Best effort by contract: the folder keeps its rights when this fails.
    (void)folder.set_mode(S_IRWXU);
}

}  // namespace tw
