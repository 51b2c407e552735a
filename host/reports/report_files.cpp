/*
 * Builds paths in the reports folder and replaces files in two steps, the synced temporary first
 * and the swap second, so a failed write returns before the target is touched.
 */
#include "reports/report_files.hpp"

#include "platform/whole_file.hpp"
#include "reports/reports_state.hpp"

namespace tw::reports {

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    auto temporary = target;
    // Only the last extension changes: caps.json and caps.txt would share caps.tmp, so targets in
    // one folder need different stems.
    temporary.replace_extension("tmp");
    return temporary;
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    const auto temporary = temporary_path_for(target);
    if (auto written = write_whole_file_synced(temporary, bytes); !written) {
        return written;
    }
    return replace_file(temporary, target);
}

std::optional<std::filesystem::path> report_file_path(std::string_view file_name) {
    const auto dir = REPORTS_DIR.get();
    if (!dir) {
        return std::nullopt;
    }
    return *dir / file_name;
}

}  // namespace tw::reports
