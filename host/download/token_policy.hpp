#pragma once
// Where the session token may go: only to the games server's own origin, and only over https
// unless the build serves everything from plain-http loopback stand-ins.
#include <string>
#include <string_view>

namespace tw {

struct TokenPolicy {
    std::string origin;  // scheme://host[:port] of the games server
    bool allow_plain_http = false;

    // The policy of this build's settings.
    static TokenPolicy from_settings();
    bool allows(std::string_view url) const;
};

}  // namespace tw
