#pragma once
// Opening a web address on a Linux desktop.
#include <string>
#include <string_view>

#include "platform/browser.hpp"

namespace tw {

// Hands an http(s) address to the desktop's handler for its scheme. A bare X session has none:
// then xdg-open, found on `search_path`, gets the address as its single argument and tries
// BROWSER and the browsers it knows. Nothing runs through a shell. xdg-open may run the browser
// in the foreground, so its end is awaited on a thread of its own, and an unsuccessful end goes
// to `failed_later`.
Status open_web_address(const std::string& address, std::string_view search_path,
                        Browser::LateFailure failed_later);

}  // namespace tw
