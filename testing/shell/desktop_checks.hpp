#pragma once
// The self-test's checks of what a person sees and does in the real window beyond the bridge:
// the colour a window shows before its page has drawn, a paste from another program through the
// page's own menu, and a page fetch that ends when its window goes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
class GtkShell;
struct AppConfig;
}  // namespace tw

namespace selftest {

struct Checks {
    std::function<void(bool ok, const char* what, const std::string& detail)> check;
    std::function<void(const std::string& name)> screenshot;
};

// Before the run: "chat" may also fetch from the stalled server of the window-gone check.
void adjust_config_for_desktop_checks(tw::AppConfig& config);

// The fixture files of these checks, by app-scheme path.
std::optional<std::vector<unsigned char>> desktop_check_file(std::string_view key);

// Right after the set-up: every view's background, and a picture of "main" at its first paint.
void watch_first_paint(tw::GtkShell& shell, const Checks& checks);

// With the embedded page in "main": a paste from another X client through the page's own menu,
// then a page fetch that ends when its window is destroyed. Calls `then` when done.
void run_desktop_checks(tw::GtkShell& shell, const Checks& checks, std::function<void()> then);

}  // namespace selftest
