#pragma once
// What the browser tab shows at the end of a sign-in, and the loopback listener's fixed answers.
#include <string>
#include <string_view>

namespace tw {

extern const std::string_view SIGNED_IN_PAGE;          // shown once the code was exchanged
extern const std::string_view SIGN_IN_CANCELLED_PAGE;  // the user declined at the account server
extern const std::string_view SIGN_IN_FAILED_PAGE;     // any other end without a sign-in

extern const std::string_view NOT_FOUND_ANSWER;    // 64 bytes
extern const std::string_view BAD_REQUEST_ANSWER;  // 66 bytes

// "200 OK" with the page as an uncached HTML body.
std::string page_answer(std::string_view page);

}  // namespace tw
