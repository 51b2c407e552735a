#include "platform/linux/chmod_folder_lockdown.hpp"

#include <sys/stat.h>

namespace tw {

void ChmodFolderLockdown::lock_down(const std::filesystem::path& folder) {
    // Best effort by contract: the folder keeps its rights when this fails.
    (void)::chmod(folder.c_str(), S_IRWXU);
}

}  // namespace tw
