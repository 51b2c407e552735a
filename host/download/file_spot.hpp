#pragma once
// Where one target file lives: its folder, opened beneath the install folder without following
// any link on the way, and its name in that folder. Every file of a run is reached this way.
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "platform/folder_handle.hpp"

namespace tw {

inline constexpr std::string_view PART_SUFFIX = ".part";
inline constexpr std::string_view SIDECAR_SUFFIX = ".part.chunks";
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

struct FileSpot {
    std::shared_ptr<const FolderHandle> folder;
    std::string name;              // the target's own name in `folder`
    std::filesystem::path target;  // the full path, for messages

    std::string part_name() const { return name + std::string(PART_SUFFIX); }
    std::string sidecar_name() const { return name + std::string(SIDECAR_SUFFIX); }
    std::string sidecar_temp_name() const { return sidecar_name() + std::string(TEMP_SUFFIX); }
    std::filesystem::path part_path() const { return target.string() + std::string(PART_SUFFIX); }
    std::filesystem::path sidecar_path() const {
        return target.string() + std::string(SIDECAR_SUFFIX);
    }
    std::filesystem::path sidecar_temp_path() const {
        return sidecar_path().string() + std::string(TEMP_SUFFIX);
    }
};

// Opens (and, when asked, creates) the target's folder beneath `root`. A target that is not
// beneath the root is refused as an unsafe path; a folder that cannot be made or is a link
// gives "Could not create the folder <folder>: ...".
Result<FileSpot> open_file_spot(const FolderHandle& root, const std::filesystem::path& root_path,
                                const std::filesystem::path& target, bool create);

}  // namespace tw
