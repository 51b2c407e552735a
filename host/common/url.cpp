#include "common/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tw {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A registered name as every reader of the address would take it: no control byte, space or
// DEL (a reader may cut or drop them), no ":" (a second one would move the port), and no "\"
// (browsers read it as "/", so the host would end there).
bool plain_host_name(std::string_view host) {
    return std::ranges::none_of(
        host, [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == ':' || c == '\\'; });
}

// The inside of "[...]": an IPv6 address is hexadecimal digits, ":" and "." only.
bool plain_ip_literal(std::string_view inside) {
    return !inside.empty() && std::ranges::all_of(inside, [](unsigned char c) {
        return std::isxdigit(c) || c == ':' || c == '.';
    });
}

std::optional<unsigned> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view address) {
    const auto colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const std::string_view scheme = address.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        !std::ranges::all_of(scheme, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    std::string_view rest = address.substr(colon + 3);
    const auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    UrlParts url;
    url.scheme = lower(scheme);
    url.path_and_rest = end == std::string_view::npos ? "" : std::string(rest.substr(end));
    if (authority.find('@') != std::string_view::npos) {
        // Credentials in an address only serve to disguise where it leads.
        return std::nullopt;
    }
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        if (!plain_ip_literal(host.substr(1, host.size() - 2)))
            return std::nullopt;
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':')
            return std::nullopt;
    } else {
        const auto port_colon = authority.rfind(':');
        host = authority.substr(0, port_colon);
        authority = port_colon == std::string_view::npos ? std::string_view{}
                                                         : authority.substr(port_colon);
        if (!plain_host_name(host))
            return std::nullopt;
    }
    if (!authority.empty()) {
        std::string_view digits = authority.substr(1);
        unsigned port = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size() ||
            port > 65535) {
            return std::nullopt;
        }
        url.port = port;
    }
    if (host.empty()) {
        return std::nullopt;
    }
    url.host = lower(host);
    return url;
}

std::string url_origin(const UrlParts& url) {
    std::string origin = url.scheme + "://" + url.host;
    if (url.port && url.port != default_port(url.scheme)) {
        origin += ":" + std::to_string(*url.port);
    }
    return origin;
}

}  // namespace tw
