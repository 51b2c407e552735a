/*
 * Works out the folders from environment values and the desktop's folder file, both reached
 * through callables, so the resolving itself can run on made-up input. The last function plugs in
 * the real environment and disk.
 */
#include "reports/evidence_folders.hpp"

#include <cstdlib>

#include "platform/desktop_dirs.hpp"
#include "platform/whole_file.hpp"

namespace tw::reports {
namespace {

// Unset, empty or relative values count as unset, as the base-directory convention says.
std::optional<std::filesystem::path> absolute_value(const EnvValue& env, const char* name) {
    const auto value = env(name);
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

}  // namespace

EvidenceFolders evidence_folders(const EnvValue& env, const ReadText& read_text) {
    EvidenceFolders folders;
    const auto home = absolute_value(env, "HOME");
    if (const auto data = absolute_value(env, "XDG_DATA_HOME")) {
        folders.local_app_data = *data;
    } else if (home) {
        folders.local_app_data = *home / ".local" / "share";
    }
    // Without a home, the data folder may still be set from XDG_DATA_HOME, but Documents stays
    // absent.
    if (!home) {
        return folders;
    }
    // A default that is replaced only when the file can be read and names the folder.
    folders.documents = *home / "Documents";
    const auto config = absolute_value(env, "XDG_CONFIG_HOME").value_or(*home / ".config");
    if (const auto text = read_text(config / "user-dirs.dirs")) {
        if (auto documents = user_dir_from_text(*text, "XDG_DOCUMENTS_DIR", *home)) {
            folders.documents = std::move(*documents);
        }
    }
    return folders;
}

EvidenceFolders evidence_folders_from_environment() {
    return evidence_folders(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        [](const std::filesystem::path& path) -> std::optional<std::string> {
            auto text = read_whole_file(path);
            // The first test is for a failed read, the second for a missing file; both leave the
            // default Documents folder in place.
            return text && *text ? std::optional<std::string>(std::move(**text)) : std::nullopt;
        });
}

}  // namespace tw::reports
