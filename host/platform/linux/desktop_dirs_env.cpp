/*
 * Calls desktop_dirs with a look-up in the process environment and, as the account's home, the
 * folder in the effective user's password entry if there is one.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/desktop_dirs.hpp"

namespace tw {

DesktopDirs desktop_dirs_from_environment() {
    std::optional<std::filesystem::path> account_home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        account_home = std::filesystem::path(pw->pw_dir);
    }
    return desktop_dirs(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            // A variable set to nothing still counts as set.
            if (value == nullptr) {
                return std::nullopt;
            }
            return std::string(value);
        },
        account_home);
}

}  // namespace tw
