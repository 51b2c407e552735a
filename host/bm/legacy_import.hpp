#pragma once
// The one-time take-over of what the old partner launcher left behind. Nothing here touches the
// installs registry: the page decides what to do with the answers.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

// Reads and consumes the hand-off file: JSON null when there is none, else
// {brackenmoor, settings: {startWithWindows}, warning}. Fails only when the file exists but
// cannot be read as UTF-8 text; the file then stays where it is.
Result<Json> import_legacy(const std::optional<std::filesystem::path>& local_app_data);

// Looks for the install recorded in the old launcher's settings: null or {installPath, version}.
// Never fails and never changes a file.
Json find_legacy_brackenmoor(const std::optional<std::filesystem::path>& roaming_app_data);

// The version text of "installed_version.json" in the folder, when there is one.
std::optional<std::string> read_installed_version(const std::filesystem::path& folder);

}  // namespace tw
