#pragma once
// Drives the launcher's windows from a thread of its own, over the desktop smoke tests' kit: each
// call blocks the calling thread until the main loop has run it, so a long test reads as a plain
// sequence of steps. Page bodies run as async functions in a window's page.
#include <string>

#include "smoke_kit.hpp"

namespace e2e {

class PageDriver {
  public:
    // The kit's set-up (the name printed before every line, the shots' folder), on the main thread.
    PageDriver(tw::GtkShell& shell, std::filesystem::path shots, std::string name);

    // The body's value as text, as smoke::js answers it.
    std::string js(const std::string& label, const std::string& body);
    // Asks the body every 200 ms until it answers "true" or `seconds` pass; the last answer.
    bool wait_js(const std::string& label, const std::string& body, double seconds,
                 std::string* last = nullptr);
    // Runs `work` on the main thread and waits for it.
    void on_main(const std::function<void()>& work);
    // Asks a condition on the main thread every 200 ms until it holds or `seconds` pass.
    bool wait_main(const std::function<bool()>& condition, double seconds);

    // Waits for the body like wait_js and checks the outcome.
    bool expect_js(const std::string& what, const std::string& label, const std::string& body,
                   double seconds);
    void check(bool ok, const std::string& what, const std::string& detail = "");
    void screenshot(const std::string& name);
    void step(const std::string& name);
    [[noreturn]] void finish();

  private:
    std::string name_;
};

// Page bodies beside the kit's: only what is drawn counts, and a miss says what the page shows.
std::string quoted(const std::string& text);
// True once a visible element of `selector` contains `text`; else the start of the page's text.
std::string shows(const std::string& selector, const std::string& text);
std::string shown(const std::string& selector);
std::string click_shown(const std::string& selector);

// Picks an item of a game's Options menu (in the main window's action area `action`) once it is
// enabled: a check just made holds the next one back for a minute, and the item counts that
// down in its label. A miss is a failed check.
bool options_item(PageDriver& driver, const std::string& action, const std::string& item,
                  double seconds = 15);

}  // namespace e2e
