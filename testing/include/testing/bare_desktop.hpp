#pragma once
// A desktop with no handler for web addresses, as a bare X session has: home and every XDG
// folder are one empty folder, so GIO finds no default for http(s), and PATH is a folder of the
// test's own, empty until a test puts a program there. Everything is put back at the end.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testing/temp_dir.hpp"

namespace tw::testing {

class BareDesktop {
  public:
    BareDesktop() {
        std::filesystem::create_directories(empty());
        std::filesystem::create_directories(bin());
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            set(name, empty().string());
        }
        set("PATH", bin().string());
    }
    ~BareDesktop() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    BareDesktop(const BareDesktop&) = delete;
    BareDesktop& operator=(const BareDesktop&) = delete;

    std::filesystem::path empty() const { return dir_.path() / "home"; }
    std::filesystem::path bin() const { return dir_.path() / "bin"; }
    std::filesystem::path scratch() const { return dir_.path(); }

    // Sets a variable for the test's length.
    void set(const std::string& name, const std::string& value) {
        if (!saved_.contains(name)) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tw::testing
