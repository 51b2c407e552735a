#pragma once
// The page's two levers on the reports: switching them on or off (with the player's tag), and
// turning one failure the page saw into an error report.
#include <filesystem>
#include <optional>
#include <string>

namespace tw::reports {

void reports_configure(bool enabled, const std::optional<std::string>& player_tag);

void report_error(const std::string& what, const std::string& message,
                  const std::optional<std::string>& stack, const std::optional<std::string>& game);

// Deletes the queue's own files (queue files, caps.json, crash files of fatal signals and their
// temporary files) directly in the folder. Links are removed as links, never followed, and a folder
// that is itself a link is left alone. The caller holds REPORT_QUEUE_LOCK.
void purge_queue_folder(const std::filesystem::path& folder);

}  // namespace tw::reports
