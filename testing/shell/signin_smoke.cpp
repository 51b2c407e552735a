// The sign-in of the launcher's real main window under Xvfb on a desktop whose browser does not
// open: the card names the reason and the address, and that address, opened by hand in another
// browser, signs the launcher in. Prints PASS or FAIL per check, saves screenshots and exits with
// 0 when every check passed.
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"

namespace {

using namespace smoke;

constexpr const char* MARK = "Open this address yourself: ";

// The scene's browser is taken away, and xdg-open fails as a broken one does.
void without_a_browser() {
    const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME"));
    const auto data = std::filesystem::path(std::getenv("XDG_DATA_HOME"));
    std::filesystem::remove(config / "mimeapps.list");
    std::filesystem::remove(data / "applications" / "tw-test-browser.desktop");
    const auto bin = data / "no-browser-bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
}

// The player's own browser: it follows the sign-in page to the launcher's redirect.
void open_by_hand(const std::string& address) {
    gchar* quoted = g_shell_quote(address.c_str());
    const std::string command = std::string("curl -s -L -o /dev/null --max-time 30 ") + quoted;
    g_free(quoted);
    GError* error = nullptr;
    check(g_spawn_command_line_async(command.c_str(), &error), "curl starts",
          error != nullptr ? error->message : "");
    g_clear_error(&error);
}

void build_flow(Flow& flow) {
    flow.then("press Log in",
              [](Done next) {
                  wait_js("main", click_text("button", "Log in with Tarnwick"), 20,
                          [next](bool, const std::string&) { next(); });
              })
        .then("the card names the address",
              [](Done next) {
                  const std::string shown = std::string(
                                                "return !!document.querySelector('.error-line')"
                                                "?.textContent.includes(") +
                                            tw::Json(MARK).dump() + ");";
                  wait_js("main", shown, 30, [next](bool named, const std::string& answer) {
                      check(named, "the sign-in fails with the browser's reason and an address",
                            answer);
                      // Once the page has drawn the card as it now is.
                      later(500, [next] {
                          screenshot("signin-no-browser");
                          next();
                      });
                  });
              })
        .then("open the address by hand",
              [](Done next) {
                  js("main", "return document.querySelector('.error-line')?.textContent ?? '';",
                     [next](const std::string& text) {
                         check(text.starts_with("could not open the browser: "),
                               "the reason comes first", text);
                         const auto at = text.find(MARK);
                         if (at != std::string::npos) {
                             open_by_hand(text.substr(at + std::string(MARK).size()));
                         }
                         next();
                     });
              })
        .then("the address signs in", [](Done next) {
            expect_js("signed in at the named address, friends listed", "main",
                      present(".friend-row"), 40, [next] {
                          screenshot("signin-late-signed-in");
                          next();
                      });
        });
}

}  // namespace

int main(int argc, char** argv) {
    without_a_browser();
    smoke::run_launcher(argc, argv, "signin-smoke", build_flow);
}
