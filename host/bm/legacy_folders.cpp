/*
 * Works out two per-user folders from environment variables. The rules take the lookup as a
 * function, so they run the same on the process environment and on a fixed table. Each folder is
 * settled apart from the other, so one can be present while the other is absent.
 */
#include "bm/legacy_folders.hpp"

#include <cstdlib>

namespace tw {
namespace {

// Relative values of the XDG variables are invalid by their own rules and are ignored.
std::optional<std::filesystem::path> absolute(const std::optional<std::string>& value) {
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> xdg_folder(const EnvironmentLookup& environment,
                                                const char* variable, const char* fallback) {
    if (auto set = absolute(environment(variable))) {
        return set;
    }
    if (auto home = absolute(environment("HOME"))) {
        // With XDG_DATA_HOME "rel" and HOME "/h" this gives "/h/.local/share".
        return *home / fallback;
    }
    return std::nullopt;
}

}  // namespace

LegacyFolders legacy_folders_from(const EnvironmentLookup& environment) {
    return LegacyFolders{xdg_folder(environment, "XDG_DATA_HOME", ".local/share"),
                         xdg_folder(environment, "XDG_CONFIG_HOME", ".config")};
}

LegacyFolders legacy_folders_from_environment() {
    return legacy_folders_from([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied because a later change of the environment may invalidate getenv's pointer.
        return std::string(value);
    });
}

}  // namespace tw
