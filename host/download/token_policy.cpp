/*
 * Decides whether a URL may receive the token by comparing parsed origins rather than text
 * prefixes.
 */
#include "download/token_policy.hpp"

#include "common/url.hpp"
#include "webui/settings.hpp"

namespace tw {

TokenPolicy TokenPolicy::from_settings() {
    return TokenPolicy{std::string(settings::GAMES_ORIGIN), settings::ALLOW_PLAIN_HTTP};
}

bool TokenPolicy::allows(std::string_view url) const {
    auto target = parse_url(url);
    auto allowed = parse_url(origin);
    // An origin that cannot be parsed, like such a URL, allows nothing.
    if (!target || !allowed) {
        return false;
    }
    if (target->scheme != "https" && !(target->scheme == "http" && allow_plain_http)) {
        return false;
    }
    return url_origin(*target) == url_origin(*allowed);
}

}  // namespace tw
