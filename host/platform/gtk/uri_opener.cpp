#include "platform/gtk/uri_opener.hpp"

#include <gio/gio.h>

namespace tw {

Status open_uri_with_default_handler(const std::string& uri) {
    if (!uri.starts_with("https://") && !uri.starts_with("http://")) {
        return fail("only web addresses can be opened: " + uri);
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = error != nullptr ? error->message : "no handler";
        g_clear_error(&error);
        return fail("could not open the link: " + text);
    }
    return {};
}

}  // namespace tw
