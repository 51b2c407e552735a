#pragma once
// The desktop's own folder picker.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace tw {

class FolderDialog {
  public:
    virtual ~FolderDialog() = default;
    // Blocks the calling thread (never the main thread) until the user closes the dialog. None
    // when cancelled; an error when the dialog could not be shown at all. `start` is an existing
    // folder to open in, or none for the dialog's default place.
    virtual Result<std::optional<std::filesystem::path>> choose_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) = 0;
};

}  // namespace tw
