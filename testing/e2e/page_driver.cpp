#include "page_driver.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "common/json.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace e2e {
namespace {

struct MainWork {
    std::function<void()> work;
    std::promise<void> done;
};

std::string answer_text(WebKitWebView* view, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
    std::string text = "undefined";
    if (error != nullptr) {
        text = std::string("rejected: ") + error->message;
        g_error_free(error);
    } else if (value != nullptr && !jsc_value_is_undefined(value)) {
        char* s =
            jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
        text = s != nullptr ? s : "undefined";
        g_free(s);
    }
    if (value != nullptr) {
        g_object_unref(value);
    }
    return text;
}

}  // namespace

PageDriver::PageDriver(tw::GtkShell& shell, std::filesystem::path shots, std::string name)
    : shell_(shell), shots_(std::move(shots)), name_(std::move(name)) {
    std::filesystem::create_directories(shots_);
}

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
    auto answer = std::make_shared<std::promise<std::string>>();
    auto result = answer->get_future();
    on_main([&] {
        WebKitWebView* view = shell_.web_view(label);
        if (view == nullptr) {
            answer->set_value("no window " + label);
            return;
        }
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer p) {
                std::unique_ptr<std::shared_ptr<std::promise<std::string>>> answer(
                    static_cast<std::shared_ptr<std::promise<std::string>>*>(p));
                (*answer)->set_value(answer_text(WEBKIT_WEB_VIEW(source), res));
            },
            new std::shared_ptr<std::promise<std::string>>(answer));
    });
    // A page that never answers (its process gone) must not hang the test for ever.
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return "no answer from " + label;
    }
    return result.get();
}

bool PageDriver::wait_js(const std::string& label, const std::string& body, double seconds,
                         std::string* last) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::string answer;
    for (;;) {
        answer = js(label, body);
        if (answer == "true" || std::chrono::steady_clock::now() >= until) {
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
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (;;) {
        bool ok = false;
        on_main([&] { ok = condition(); });
        if (ok) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

bool PageDriver::window_exists(const std::string& label) {
    bool exists = false;
    on_main([&] { exists = window_exists_on_main(label); });
    return exists;
}

bool PageDriver::window_exists_on_main(const std::string& label) {
    return shell_.exists(label);
}

void PageDriver::check(bool ok, const std::string& what, const std::string& detail) {
    std::printf("%s: %s %s%s%s\n", name_.c_str(), ok ? "PASS" : "FAIL", what.c_str(),
                detail.empty() ? "" : " (", detail.empty() ? "" : (detail + ")").c_str());
    std::fflush(stdout);
    failures_ += ok ? 0 : 1;
}

bool PageDriver::expect_js(const std::string& what, const std::string& label,
                           const std::string& body, double seconds) {
    std::string last;
    const bool ok = wait_js(label, body, seconds, &last);
    check(ok, what, ok ? "" : last.substr(0, 300));
    return ok;
}

void PageDriver::screenshot(const std::string& name) {
    const std::string path = (shots_ / (name + ".png")).string();
    bool saved = false;
    on_main([&] {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                       gdk_window_get_height(root));
        if (pixels != nullptr) {
            saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
            g_object_unref(pixels);
        }
    });
    if (saved) {
        std::printf("%s: screenshot %s\n", name_.c_str(), path.c_str());
    }
}

void PageDriver::step(const std::string& name) {
    std::printf("%s: step %s\n", name_.c_str(), name.c_str());
    std::fflush(stdout);
}

void PageDriver::finish() {
    std::printf("%s: %d failed\n", name_.c_str(), failures_);
    std::fflush(stdout);
    std::_Exit(failures_ == 0 ? 0 : 1);
}

std::string quoted(const std::string& text) {
    return tw::Json(text).dump();
}

namespace {
// The visible elements of a selector, as a page expression.
std::string visible(const std::string& selector) {
    return "[...document.querySelectorAll(" + quoted(selector) +
           ")].filter((e) => e.getClientRects().length > 0)";
}
}  // namespace

std::string click(const std::string& selector) {
    return "const el = " + visible(selector) + "[0]; if (!el) return 'missing ' + " +
           quoted(selector) + "; el.click(); return true;";
}

std::string click_text(const std::string& selector, const std::string& text) {
    return "const el = " + visible(selector) +
           ".find((e) => e.textContent.trim() === " + quoted(text) +
           "); if (!el) return 'missing ' + " + quoted(text) + "; el.click(); return true;";
}

std::string shows(const std::string& selector, const std::string& text) {
    return "const found = " + visible(selector) + ".some((e) => e.textContent.includes(" +
           quoted(text) +
           ")); return found || document.body.innerText.slice(0, 400).replace(/\\s+/g, ' ');";
}

std::string present(const std::string& selector) {
    return "return " + visible(selector) + ".length > 0;";
}

std::string absent(const std::string& selector) {
    return "return " + visible(selector) + ".length === 0;";
}

std::string type_into(const std::string& selector, const std::string& text) {
    return "const el = document.querySelector(" + quoted(selector) +
           "); if (!el) return 'missing';"
           " const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype :"
           " HTMLInputElement.prototype;"
           " Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, " +
           quoted(text) +
           "); el.dispatchEvent(new Event('input', { bubbles: true })); return true;";
}

}  // namespace e2e
