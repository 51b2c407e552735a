#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/desktop_dirs.hpp"

namespace tw {

DesktopDirs desktop_dirs_from_environment() {
    std::filesystem::path fallback = "/";
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        fallback = pw->pw_dir;
    }
    return desktop_dirs(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (value == nullptr) {
                return std::nullopt;
            }
            return std::string(value);
        },
        fallback);
}

}  // namespace tw
