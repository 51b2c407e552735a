/*
 * Hands the address, the PATH search list and the late-failure callback to open_web_address, with
 * an unset PATH passed as empty text.
 */
#include "platform/linux/gio_browser.hpp"

#include <cstdlib>

#include "platform/linux/web_address_opener.hpp"

namespace tw {

Status GioBrowser::open(const std::string& address, LateFailure failed_later) {
    const char* path = std::getenv("PATH");
    return open_web_address(address, path != nullptr ? path : "", std::move(failed_later));
}

}  // namespace tw
