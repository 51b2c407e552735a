#pragma once
// Drives the launcher's windows from a thread of its own, as a person would: every call blocks
// the calling thread until the main loop has run it, so a test reads as a plain sequence of
// steps. Page bodies run as async functions in a window's page; checks print PASS or FAIL.
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tw {
class GtkShell;
}

namespace e2e {

class PageDriver {
  public:
    PageDriver(tw::GtkShell& shell, std::filesystem::path shots, std::string name);

    // The body's value as text (JSON for anything but a string; "undefined" for none,
    // "rejected: ..." when it threw).
    std::string js(const std::string& label, const std::string& body);
    // Asks the body every 200 ms until it answers "true" or `seconds` pass; the last answer.
    bool wait_js(const std::string& label, const std::string& body, double seconds,
                 std::string* last = nullptr);
    // Runs `work` on the main thread and waits for it.
    void on_main(const std::function<void()>& work);
    bool wait_main(const std::function<bool()>& condition, double seconds);
    bool window_exists(const std::string& label);
    // The same, for conditions already running on the main thread.
    bool window_exists_on_main(const std::string& label);

    void check(bool ok, const std::string& what, const std::string& detail = "");
    // Waits for the body like wait_js and checks the outcome.
    bool expect_js(const std::string& what, const std::string& label, const std::string& body,
                   double seconds);
    // The whole screen as <shots>/<name>.png.
    void screenshot(const std::string& name);
    void step(const std::string& name);
    int failures() const { return failures_; }
    // Prints the tally and ends the process: 0 when every check passed.
    [[noreturn]] void finish();

  private:
    tw::GtkShell& shell_;
    std::filesystem::path shots_;
    std::string name_;
    int failures_ = 0;
};

// Page bodies for the common asks. `selector` is CSS; texts are compared after trimming.
std::string quoted(const std::string& text);
std::string click(const std::string& selector);
// The first visible element of `selector` whose text is `text`.
std::string click_text(const std::string& selector, const std::string& text);
// True once a visible element of `selector` contains `text`.
std::string shows(const std::string& selector, const std::string& text);
std::string present(const std::string& selector);
std::string absent(const std::string& selector);
// Sets an input's value the way typing does, so the page's handlers see it.
std::string type_into(const std::string& selector, const std::string& text);

}  // namespace e2e
