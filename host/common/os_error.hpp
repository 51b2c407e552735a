#pragma once
#include <string>
#include <system_error>

namespace tw {

// The system's text for an error code followed by " (os error N)", as every file-operation
// message of the host reads.
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

// The text for errno as it stands now.
std::string last_os_error_text();

}  // namespace tw
