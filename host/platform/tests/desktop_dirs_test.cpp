#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/desktop_dirs.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

EnvLookup lookup(const Env& env) {
    return [env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// The application's data folder comes from one resolver: XDG_DATA_HOME, else the home folder
// from HOME or, without one, from the user database. It fails only when none of them is known.
TEST(DesktopDirs, TheAppDataFolderAndItsFallbacks) {
    struct Case {
        Env env;
        std::optional<fs::path> account_home;
        std::optional<fs::path> app_data;
        fs::path config_home;
    };
    const Case cases[] = {
        {{{"HOME", "/home/me"}}, "/home/pw", "/home/me/.local/share/tarnwick", "/home/me/.config"},
        // No HOME and no XDG_DATA_HOME: the user database's home folder.
        {{}, "/home/pw", "/home/pw/.local/share/tarnwick", "/home/pw/.config"},
        {{{"HOME", "me"}}, "/home/pw", "/home/pw/.local/share/tarnwick", "/home/pw/.config"},
        {{{"HOME", ""}, {"XDG_DATA_HOME", "/data"}}, std::nullopt, "/data/tarnwick", "/.config"},
        {{{"HOME", "/home/me"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "/cfg"}},
         std::nullopt,
         "/home/me/.local/share/tarnwick",
         "/cfg"},
        // Nothing names a home folder: the resolver fails.
        {{}, std::nullopt, std::nullopt, "/.config"},
        {{{"XDG_CONFIG_HOME", "/cfg"}}, "", std::nullopt, "/cfg"},
        {{}, "relative/home", std::nullopt, "/.config"},
    };
    for (const auto& c : cases) {
        const DesktopDirs dirs = desktop_dirs(lookup(c.env), c.account_home);
        const std::string what = ::testing::PrintToString(c.env) + " account " +
                                 ::testing::PrintToString(c.account_home);
        EXPECT_EQ(app_data_folder(dirs, "tarnwick"), c.app_data) << what;
        EXPECT_EQ(dirs.config_home, c.config_home) << what;
    }
}

// The process's own lookup: with HOME and XDG_DATA_HOME unset, the user database answers.
TEST(DesktopDirs, FromTheEnvironmentFallsBackToTheUserDatabase) {
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') {
        GTEST_SKIP() << "this user has no home folder in the user database";
    }
    const fs::path account_home = pw->pw_dir;
    struct Restore {
        std::map<std::string, std::optional<std::string>> saved;
        void unset(const char* name) {
            const char* value = std::getenv(name);
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        ~Restore() {
            for (const auto& [name, value] : saved) {
                if (value)
                    ::setenv(name.c_str(), value->c_str(), 1);
            }
        }
    } restore;
    restore.unset("HOME");
    restore.unset("XDG_DATA_HOME");
    const DesktopDirs dirs = desktop_dirs_from_environment();
    EXPECT_EQ(dirs.home, account_home);
    EXPECT_EQ(app_data_folder(dirs, "tarnwick"), account_home / ".local/share/tarnwick");
}

}  // namespace
}  // namespace tw
