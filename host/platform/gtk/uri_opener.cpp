#include "platform/gtk/uri_opener.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/linux/web_address_opener.hpp"

namespace tw {

Status open_uri_with_default_handler(const std::string& uri) {
    const char* path = std::getenv("PATH");
    // The page's promise is long answered when a helper ends badly: the log is all that is left.
    auto failed_later = [uri](const std::string& why) {
        std::fprintf(stderr, "could not open the link %s: %s\n", uri.c_str(), why.c_str());
    };
    if (auto opened = open_web_address(uri, path != nullptr ? path : "", failed_later); !opened) {
        return fail("could not open the link: " + opened.error());
    }
    return {};
}

}  // namespace tw
