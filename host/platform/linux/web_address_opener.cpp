#include "platform/linux/web_address_opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/linux/posix_process_starter.hpp"
#include "platform/program_search.hpp"

namespace tw {
namespace {

std::string scheme_of(const std::string& address) {
    if (address.starts_with("https://")) {
        return "https";
    }
    if (address.starts_with("http://")) {
        return "http";
    }
    return {};
}

bool desktop_has_handler(const std::string& scheme) {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr) {
        return false;
    }
    g_object_unref(handler);
    return true;
}

Status launch_desktop_handler(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        return {};
    }
    std::string text = error != nullptr && error->message != nullptr ? error->message
                                                                     : "no handler for the address";
    g_clear_error(&error);
    return fail(text);
}

std::string unsuccessful_end(const ProcessEnd& end) {
    if (end.exit_status && *end.exit_status != 0) {
        return "xdg-open exited with status " + std::to_string(*end.exit_status);
    }
    if (end.signal) {
        return "xdg-open was ended by signal " + std::to_string(*end.signal);
    }
    // A clean exit, or an end that could not be read: nothing says the browser did not open.
    return {};
}

// The browser's folder is the launcher's own, as with the desktop's handler.
std::filesystem::path working_folder() {
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path("/") : here;
}

Status run_xdg_open(const std::string& address, std::string_view search_path,
                    Browser::LateFailure failed_later) {
    auto program = find_program("xdg-open", search_path);
    if (!program) {
        return fail(std::string(
            "the desktop has no handler for web addresses, and xdg-open was not found"));
    }
    PosixProcessStarter starter;
    auto child = starter.start(ProcessSpec{*program, {address}, working_folder(), {}});
    if (!child) {
        return fail("xdg-open could not be started: " + child.error());
    }
    std::shared_ptr<ChildProcess> running = std::move(*child);
    try {
        std::thread([running, failed_later = std::move(failed_later)] {
            const std::string failure = unsuccessful_end(running->wait());
            if (!failure.empty() && failed_later) {
                failed_later(failure);
            }
        }).detach();
    } catch (const std::system_error&) {
        // xdg-open runs; only its end goes unheard (and unreaped until the launcher exits).
    }
    return {};
}

}  // namespace

Status open_web_address(const std::string& address, std::string_view search_path,
                        Browser::LateFailure failed_later) {
    // Every caller passes an http(s) address; refusing anything else also keeps the address from
    // ever being read as one of xdg-open's options.
    const std::string scheme = scheme_of(address);
    if (scheme.empty()) {
        return fail("only web addresses can be opened: " + address);
    }
    if (desktop_has_handler(scheme)) {
        return launch_desktop_handler(address);
    }
    return run_xdg_open(address, search_path, std::move(failed_later));
}

}  // namespace tw
