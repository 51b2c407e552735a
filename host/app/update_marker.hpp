#pragma once
// The install's note for the next start, kept as the "start-hidden" marker in the local data
// folder, which is resolved afresh each time.
#include <filesystem>
#include <functional>
#include <optional>

#include "updater/install_marker.hpp"

namespace tw {

using DataFolderLookup = std::function<std::optional<std::filesystem::path>()>;

class StartHiddenInstallMarker final : public InstallMarker {
  public:
    explicit StartHiddenInstallMarker(DataFolderLookup data_folder)
        : data_folder_(std::move(data_folder)) {}
    void write(WindowWord word) override;
    void remove() override;

  private:
    DataFolderLookup data_folder_;
};

}  // namespace tw
