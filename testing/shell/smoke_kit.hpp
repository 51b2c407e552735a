#pragma once
// What the desktop smoke tests share: the launcher's windows driven as a person would, one step
// after another on the GTK main loop, with a PASS or FAIL line per check and screenshots of the
// whole X screen.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace tw {
class GtkShell;
}

namespace smoke {

using Done = std::function<void()>;
using Text = std::function<void(const std::string&)>;

// Once, before the first step: the name printed before every line, the shell, the shots' folder.
void init(std::string name, tw::GtkShell& shell, std::filesystem::path out_dir);
tw::GtkShell& shell();

void check(bool ok, const std::string& what, const std::string& detail = "");
// Prints the count of failures and ends the process with its verdict.
[[noreturn]] void finish();
void screenshot(const std::string& name);
void later(int ms, Done work);

// Runs a function body in a page; answers its value as text (JSON for non-strings), "undefined"
// when it answers nothing, or "rejected: ..." when it throws.
void js_in_view(WebKitWebView* view, const std::string& body, Text done);
// js_in_view in a window of the shell given to init.
void js(const std::string& label, const std::string& body, Text done);
// Asks `condition` (C++) every 100 ms until it holds or `seconds` pass.
void wait_until(std::function<bool()> condition, double seconds, std::function<void(bool)> done);
// Asks a page every 150 ms until the body answers "true" or `seconds` pass.
void wait_js(const std::string& label, const std::string& body, double seconds,
             std::function<void(bool, const std::string&)> done);
// wait_js, then a check of its outcome.
void expect_js(const std::string& what, const std::string& label, const std::string& body,
               double seconds, Done next);

// A sequence of steps, each ending by calling its `next`; the last one finishes the process.
class Flow {
  public:
    Flow& then(std::string name, std::function<void(Done)> step);
    void run(std::size_t at = 0);

  private:
    struct Step {
        std::string name;
        std::function<void(Done)> run;
    };
    std::vector<Step> steps_;
};

// Page bodies for js: each answers true when it did its work.
std::string click(const std::string& selector);
std::string click_text(const std::string& selector, const std::string& text);
std::string present(const std::string& selector);
std::string absent(const std::string& selector);
std::string type_into(const std::string& selector, const std::string& text);

// A step: the main window's sign-in button, then the friends listed (the stand-ins sign in at
// once).
void sign_in(Done next);
// Log Out of the main window's product menu; answers the page's word ("true" when it clicked).
void sign_out(Text done);

GtkWindow* window_of(const std::string& label);
int toplevels_titled(const std::string& title);
// The window the window manager made active (_NET_ACTIVE_WINDOW), as the X server says.
bool is_active(const std::string& label);
// A real click on an element of a window's page, through the X server.
void x_click_on(const std::string& label, const std::string& selector, Done next);

// A POST of JSON to the stand-in games listener; its body, or "no answer".
std::string stand_in(const std::string& path, const tw::Json& body);
std::string stand_in_get(const std::string& path);
// A DELETE on the stand-in games listener; its status, or "no answer".
std::string stand_in_delete(const std::string& path);

struct LauncherOptions {
    // WebKit's stand-in microphone and speakers, for the voice settings.
    bool mock_capture_devices = false;
};

// The launcher with its usual set-up; once the main window's page has first loaded, the steps
// that `build` adds run one after another, and the run fails after 150 s.
[[noreturn]] void run_launcher(int argc, char** argv, std::string name,
                               std::function<void(Flow&)> build, LauncherOptions options = {});

}  // namespace smoke
