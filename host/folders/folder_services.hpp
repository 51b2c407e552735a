#pragma once
// What the folder rules read and change of the file system, as interfaces.
#include "folders/folder_roots.hpp"
#include "platform/drive_type.hpp"
#include "platform/file_owner.hpp"
#include "platform/folder_lockdown.hpp"
#include "platform/free_space.hpp"
#include "platform/link_test.hpp"

namespace tw {

struct FolderServices {
    FolderRoots roots;
    const LinkTest& links;
    const FileOwners& owners;
    const DriveTypes& drives;
    const FreeSpace& space;
    FolderLockdown& lockdown;
};

}  // namespace tw
