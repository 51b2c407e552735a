#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The parts of an absolute "scheme://authority/path?query#fragment" address that the host
// compares: scheme and host in lower case, the port when one is written.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::optional<unsigned> port;
    std::string path_and_rest;  // from the first "/", "?" or "#" after the authority
};

std::optional<UrlParts> parse_url(std::string_view address);

// "scheme://host" with ":port" only when it is not the scheme's default.
std::string url_origin(const UrlParts& url);

}  // namespace tw
