// The launcher's self-update under Xvfb, against the stand-in services: this program is the
// launcher (loopback profile) with a driver for its own page, run from a copy in a temporary
// folder. The first run signs in, opens another game on the home page, checks for an update in the
// updates dialog (the stand-ins offer a signed copy of this program as a newer version), stops the
// offer and presses Restart: the page saves where the user was and the host replaces the program
// and starts the new one. That run sees "--updated", shows its main window as the marker says, and
// its page comes back where the first one was. Each run prints PASS or FAIL per check.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/run.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "smoke_kit.hpp"

namespace {

using namespace smoke;

const char* const kSignedIn = "return !!document.querySelector('.app[data-tab]');";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path state_dir() {
    return env("TW_SMOKE_STATE");
}

// Where the page was just before the install, as the first run saw it.
std::filesystem::path place_file() {
    return state_dir() / "place.json";
}

// Opens the library, picks a game other than the one the start showed, then the home page:
// a place a plain start would not come back to.
const char* const kGoElsewhere = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const app = () => document.querySelector('.app[data-tab]');
const tab = (t) => [...document.querySelectorAll('.tabs .tab')].find((b) => b.textContent.trim() === t);
const first = app().dataset.shown;
tab('GAMES').click();
for (let i = 0; i < 100 && !document.querySelector('.cover-art:not([disabled])'); i++) await sleep(100);
for (const cover of [...document.querySelectorAll('.cover-art:not([disabled])')].reverse()) {
  cover.click();
  for (let i = 0; i < 20 && app().dataset.tab !== 'game'; i++) await sleep(100);
  if (app().dataset.shown !== first) break;
}
tab('HOME').click();
for (let i = 0; i < 20 && app().dataset.tab !== 'home'; i++) await sleep(100);
return JSON.stringify({ tab: app().dataset.tab, shown: app().dataset.shown, first });
)JS";

const char* const kPlace =
    "const a = document.querySelector('.app[data-tab]');"
    " return a ? JSON.stringify({ tab: a.dataset.tab, shown: a.dataset.shown }) : 'none';";

void first_run(Flow& flow) {
    auto place = std::make_shared<tw::Json>();
    flow.then("sign in", sign_in)
        .then("go to another game and the home page",
              [place](Done next) {
                  js("main", kGoElsewhere, [place, next](const std::string& answer) {
                      *place = tw::Json::parse(answer, nullptr, false);
                      const bool ok = place->is_object() && (*place)["tab"] == "home" &&
                                      (*place)["shown"] != (*place)["first"];
                      check(ok, "the page is on the home page with another game", answer);
                      next();
                  });
              })
        .then("offer the signed package",
              [](Done next) {
                  const std::string signature = read_file(env("TW_SMOKE_SIGNATURE"));
                  const std::string answer = stand_in(
                      "/_control/update-offer", {{"version", env("TW_SMOKE_VERSION")},
                                                 {"packagePath", env("TW_SMOKE_PACKAGE")},
                                                 {"signature", tw::base64_encode(signature)}});
                  check(!signature.empty() && answer != "no answer", "the stand-ins offer it",
                        answer);
                  next();
              })
        .then("check in the updates dialog",
              [](Done next) {
                  js("main", click("[aria-label=\"Tarnwick menu\"]"), [next](const std::string&) {
                      wait_js("main", click_text("[role=\"menuitem\"]", "Tarnwick Updates"), 10,
                              [next](bool, const std::string&) {
                                  wait_js("main", click_text("button", "Check for Updates"), 10,
                                          [next](bool ok, const std::string& answer) {
                                              check(ok, "the dialog's check is pressed", answer);
                                              next();
                                          });
                              });
                  });
              })
        .then("the package is downloaded and verified",
              [](Done next) {
                  const std::string line = "Version " + env("TW_SMOKE_VERSION") +
                                           " is downloaded. Restart Tarnwick to use it.";
                  expect_js("the dialog says the version is downloaded", "main",
                            "return document.querySelector('.updates-dialog')?.textContent"
                            ".includes(" +
                                tw::Json(line).dump() + ");",
                            90, next);
              })
        .then("the stand-ins stop offering it",
              [place](Done next) {
                  const std::string status = stand_in_delete("/_control/update-offer");
                  check(status == "204" || status == "200", "the offer is withdrawn", status);
                  js("main", kPlace, [place, next](const std::string& answer) {
                      std::filesystem::create_directories(state_dir());
                      std::ofstream(place_file()) << answer;
                      check(answer != "none", "the place before the install is noted", answer);
                      screenshot("before-restart");
                      next();
                  });
              })
        .then("restart", [](Done next) {
            // The host replaces this program and ends the process with 0: nothing after this
            // runs unless the install failed.
            js("main", click_text(".updates-dialog button", "Restart"), [next](const std::string&) {
                later(30000, [next] {
                    check(false, "the launcher ended for its update");
                    screenshot("no-restart");
                    next();
                });
            });
        });
}

void updated_run(Flow& flow, std::vector<std::string> args) {
    flow.then("started by the update",
              [args](Done next) {
                  check(args == std::vector<std::string>{"--updated"},
                        "the new program has the old arguments and \"--updated\" once",
                        tw::Json(args).dump());
                  wait_until(
                      [] {
                          GtkWindow* main = window_of("main");
                          return main != nullptr && gtk_widget_get_visible(GTK_WIDGET(main));
                      },
                      20,
                      [next](bool ok) {
                          check(ok, "\"main\" is shown, as the marker of a manual install says");
                          next();
                      });
              })
        .then(
            "signed in again",
            [](Done next) { expect_js("the stored sign-in resumes", "main", kSignedIn, 60, next); })
        .then("back where the user was",
              [](Done next) {
                  const tw::Json saved = tw::Json::parse(read_file(place_file()), nullptr, false);
                  if (!saved.is_object() || !saved["tab"].is_string() ||
                      !saved["shown"].is_string()) {
                      check(false, "the first run noted its place", saved.dump());
                      next();
                      return;
                  }
                  const std::string same =
                      "const a = document.querySelector('.app[data-tab]');"
                      " return !!a && a.dataset.tab === " +
                      saved["tab"].dump() + " && a.dataset.shown === " + saved["shown"].dump() +
                      ";";
                  expect_js("the page restores the tab and game saved before the install", "main",
                            same, 30, [same, next] {
                                // Nothing of the start moves it afterwards.
                                later(2000, [same, next] {
                                    expect_js("it stays there", "main", same, 0.2, next);
                                });
                            });
              })
        .then("the saved state is used up", [](Done next) {
            expect_js("the after-update state is removed once read", "main",
                      "return localStorage.getItem('tw.afterUpdate') === null;", 10, [next] {
                          screenshot("after-restart");
                          next();
                      });
        });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool updated = std::ranges::find(args, std::string("--updated")) != args.end();
    smoke::run_launcher(argc, argv, updated ? "update-smoke (updated)" : "update-smoke",
                        [updated, args](Flow& flow) {
                            if (updated)
                                updated_run(flow, args);
                            else
                                first_run(flow);
                        });
}
