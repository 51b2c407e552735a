#pragma once
// Which files a launch verifies, and the refusal of files the build does not list.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "games/launch_profile.hpp"
#include "platform/link_test.hpp"

namespace tw {

// The program's entry, each required file's, each marker's that the list has (a missing one is
// skipped), then every entry under each checked folder in list order, one entry per path key.
// Entries are copied as listed.
Result<std::vector<ManifestFile>> launch_check_list(const GameProfile& profile,
                                                    std::string_view program,
                                                    const std::vector<ManifestFile>& files);

// Nothing when the checked folders hold only listed files; else "<first> is not one of this
// game's official files (and <n> more), so it was not started. Use Scan and Repair."
Status check_unknown_files(const LinkTest& links, const std::filesystem::path& install,
                           const std::vector<std::string>& folders,
                           const std::vector<std::string>& listed);

}  // namespace tw
