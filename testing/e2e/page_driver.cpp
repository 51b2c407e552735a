/*
 * Lets a test thread drive a GTK program's pages in blocking steps. Work for the kit goes through
 * on_main, which hands it to the main loop and waits. js adds a second wait for the page's answer,
 * and wait_js repeats js until the text is exactly "true", which expect_js turns into a recorded
 * check. The free functions below build the JavaScript bodies these calls run, so their return
 * values follow that same "true" rule.
 */
#include "page_driver.hpp"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

namespace e2e {
namespace {

struct MainWork {
    std::function<void()> work;
    std::promise<void> done;
};

using Clock = std::chrono::steady_clock;

// Fractions of a second count down to the millisecond: 0.5 gives a deadline 500 ms ahead.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

// The visible elements of a selector, as a page expression.
std::string visible(const std::string& selector) {
    // An element without layout boxes, such as one under display:none, is dropped. The expression
    // is a plain array, so callers append .some, .length or [0].
    return "[...document.querySelectorAll(" + quoted(selector) +
           ")].filter((e) => e.getClientRects().length > 0)";
}

}  // namespace

PageDriver::PageDriver(tw::GtkShell& shell, std::filesystem::path shots, std::string name)
    : name_(name) {
    // name_ took its copy in the initialiser list, before the name is moved away here.
    smoke::init(std::move(name), shell, std::move(shots));
}

// The caller stays blocked until the work has run, so lambdas passed here may capture its locals
// by reference.
void PageDriver::on_main(const std::function<void()>& work) {
    auto* item = new MainWork{work, {}};
    auto done = item->done.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
            auto* item = static_cast<MainWork*>(p);
            item->work();
            item->done.set_value();
            return G_SOURCE_REMOVE;
        },
        item);
    done.wait();
    delete item;
}

std::string PageDriver::js(const std::string& label, const std::string& body) {
    // Shared with the callback, because an answer may come after the wait below has given up and
    // js has returned.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto result = answer->get_future();
    on_main([&] {
        smoke::js(label, body, [answer](const std::string& text) { answer->set_value(text); });
    });
    // A page that never answers (its process gone) must not hang the test for ever.
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return "no answer from " + label;
    }
    return result.get();
}

bool PageDriver::wait_js(const std::string& label, const std::string& body, double seconds,
                         std::string* last) {
    const auto until = after(seconds);
    std::string answer;
    for (;;) {
        answer = js(label, body);
        // The deadline is looked at only after an answer, so the body runs at least once even with
        // zero seconds, and a silent page can hold the loop past it.
        if (answer == "true" || Clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (last != nullptr) {
        *last = answer;
    }
    return answer == "true";
}

bool PageDriver::wait_main(const std::function<bool()>& condition, double seconds) {
    const auto until = after(seconds);
    for (;;) {
        bool ok = false;
        on_main([&] { ok = condition(); });
        if (ok) {
            return true;
        }
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

bool PageDriver::expect_js(const std::string& what, const std::string& label,
                           const std::string& body, double seconds) {
    std::string last;
    const bool ok = wait_js(label, body, seconds, &last);
    // A failed check carries the start of the last answer, which is why the page bodies return a
    // telling text rather than false.
    check(ok, what, ok ? "" : last.substr(0, 300));
    return ok;
}

void PageDriver::check(bool ok, const std::string& what, const std::string& detail) {
    on_main([&] { smoke::check(ok, what, detail); });
}

void PageDriver::screenshot(const std::string& name) {
    on_main([&] { smoke::screenshot(name); });
}

void PageDriver::step(const std::string& name) {
    std::printf("%s: step %s\n", name_.c_str(), name.c_str());
    std::fflush(stdout);
}

void PageDriver::finish() {
    on_main([] { smoke::finish(); });
    std::abort();  // finish ends the process; never reached
}

std::string quoted(const std::string& text) {
    // A JSON string is also a JavaScript literal: [role="x"] becomes "[role=\"x\"]", quotes
    // included.
    return tw::Json(text).dump();
}

std::string shows(const std::string& selector, const std::string& text) {
    return "const found = " + visible(selector) + ".some((e) => e.textContent.includes(" +
           quoted(text) +
           ")); return found || document.body.innerText.slice(0, 400).replace(/\\s+/g, ' ');";
}

std::string shown(const std::string& selector) {
    return "return " + visible(selector) + ".length > 0;";
}

std::string click_shown(const std::string& selector) {
    // Clicks only the first visible match. A miss answers with text other than "true", so a
    // waiting caller tries again.
    return "const el = " + visible(selector) + "[0]; if (!el) return 'missing ' + " +
           quoted(selector) + "; el.click(); return true;";
}

bool options_item(PageDriver& d, const std::string& action, const std::string& item,
                  double seconds) {
    // The text must match exactly, so an item with a countdown in its label is passed over until
    // the plain label returns.
    const std::string pick =
        "const el = [...document.querySelectorAll('[role=menuitem]')].find((e) => "
        "e.getClientRects().length > 0 && e.textContent.trim() === " +
        quoted(item) +
        " && e.getAttribute('aria-disabled') !== 'true'); if (!el) return false; el.click();"
        " return true;";
    const auto until = after(seconds);
    while (Clock::now() < until) {
        // The menu button is clicked only when no item is visible, so a menu that closed between
        // rounds is opened again.
        if (d.js("main", shown("[role=menuitem]")) != "true") {
            d.js("main", smoke::click(action + " [aria-label=\"Options\"]"));
        }
        if (d.wait_js("main", pick, 2)) {
            return true;
        }
    }
    d.check(false, "the Options menu offers " + item);
    return false;
}

}  // namespace e2e
