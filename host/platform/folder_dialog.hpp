#pragma once
// The desktop's own folder picker.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

class FolderDialog {
  public:
    // The chosen folder, or none when the user cancelled.
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~FolderDialog() = default;
    // Opens the picker and returns at once: no thread waits while it is open. `chosen` runs
    // exactly once, on the main thread, when the user closes it; a dialog that cannot be shown
    // answers as cancelled. `start` is an existing folder to open in, or none for the dialog's
    // default place. May be called from any thread.
    virtual void choose_folder(const std::string& title,
                               const std::optional<std::filesystem::path>& start,
                               Chosen chosen) = 0;
};

}  // namespace tw
