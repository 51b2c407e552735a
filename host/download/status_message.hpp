#pragma once
#include <string>

namespace tw {

// The text that ends a download answered with a status other than 200 and 206.
std::string download_status_message(long status);

}  // namespace tw
