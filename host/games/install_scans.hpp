#pragma once
// Comparing an install folder with a build's file list.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "platform/folder_handle.hpp"
#include "platform/link_test.hpp"

namespace tw {

// The relative paths of the programs whose presence identifies an install of the game; none for
// an unknown id.
std::vector<std::string> identifying_programs(std::string_view game);

// True when one of the game's programs exists as a file (a link to a file counts) under the
// folder. "cf1" is also recognised by "tarnwick/CF1 Launcher.exe".
bool install_looks_valid(std::string_view game, const std::filesystem::path& folder);
// The same for a folder already open: each program is reached beneath it without following a
// link on its folders' way, so the answer is about this folder whatever its path names by now.
bool install_looks_valid(std::string_view game, const FolderHandle& folder);

// The first entry whose path_key equals the path's.
std::optional<ManifestFile> find_manifest_entry(const std::vector<ManifestFile>& files,
                                                std::string_view path);

// The entries below a folder of the list, one at a time, in list order. An entry whose key is
// the folder's own key is not below it.
class ManifestEntriesUnder {
  public:
    ManifestEntriesUnder(const std::vector<ManifestFile>& files, std::string_view folder);
    std::optional<ManifestFile> next();

  private:
    const std::vector<ManifestFile>& files_;
    std::string prefix_;
    std::size_t index_ = 0;
};
ManifestEntriesUnder find_manifest_entry_under(const std::vector<ManifestFile>& files,
                                               std::string_view folder);

// The relative prefix ("tarnwick/app") of the first part of the folder's way from the root that
// is a link; none when there is none or the way ends at a part that cannot be examined.
Result<std::optional<std::string>> find_link_in_path(const LinkTest& links,
                                                     const std::filesystem::path& root,
                                                     std::string_view folder);

// Every file or link in the folders that the listed paths do not name (compared by path_key),
// sorted by byte order. Links are reported and never entered.
Result<std::vector<std::string>> find_unknown_files(const LinkTest& links,
                                                    const std::filesystem::path& root,
                                                    const std::vector<std::string>& folders,
                                                    const std::vector<std::string>& listed);

}  // namespace tw
