#pragma once
// The user's folders the games write into, as the exit watch hands them to the collector: the
// local application data folder ($XDG_DATA_HOME, else ~/.local/share) and the Documents folder
// (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents). A folder is absent when there is no
// home to resolve it from.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw::reports {

struct EvidenceFolders {
    std::optional<std::filesystem::path> local_app_data;
    std::optional<std::filesystem::path> documents;
};

using EnvValue = std::function<std::optional<std::string>(const char* name)>;
using ReadText = std::function<std::optional<std::string>(const std::filesystem::path&)>;

EvidenceFolders evidence_folders(const EnvValue& env, const ReadText& read_text);
EvidenceFolders evidence_folders_from_environment();

}  // namespace tw::reports
