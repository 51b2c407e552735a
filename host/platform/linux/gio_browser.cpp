#include "platform/linux/gio_browser.hpp"

#include <gio/gio.h>

namespace tw {

Status GioBrowser::open(const std::string& address) {
    GError* error = nullptr;
    // The desktop's handler for the scheme is started directly, never through a shell.
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        return {};
    }
    std::string text = error != nullptr && error->message != nullptr ? error->message
                                                                     : "no handler for the address";
    g_clear_error(&error);
    return fail(text);
}

}  // namespace tw
