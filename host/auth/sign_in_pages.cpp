/*
 * Builds the sign-in's end pages and the loopback listener's raw HTTP answers. The pages share one
 * template and differ only in heading and text; page_answer puts the HTTP head before a page when
 * it is sent, while the two error answers are complete as they stand.
 */
#include "auth/sign_in_pages.hpp"

#include <fmt/format.h>

namespace tw {

// Both arguments must be string literals: adjacent literals are joined while compiling, so nothing
// is escaped or formatted at run time.
#define TW_SIGN_IN_PAGE(heading, text)                                                 \
    "<!doctype html><meta charset=utf-8><title>Tarnwick</title>"                       \
    "<body style=\"font-family:system-ui,sans-serif;background:#2b2c31;color:#eceef2;" \
    "display:grid;place-items:center;height:100vh;margin:0\">"                         \
    "<div style=\"text-align:center\"><h2 style=\"margin:0 0 8px\">" heading           \
    "</h2>"                                                                            \
    "<p style=\"color:#b4b6be\">" text "</p></div>"

const std::string_view SIGNED_IN_PAGE =
    TW_SIGN_IN_PAGE("You are signed in", "You can close this tab and go back to Tarnwick.");
const std::string_view SIGN_IN_CANCELLED_PAGE =
    TW_SIGN_IN_PAGE("Sign-in was cancelled", "You can close this tab and go back to Tarnwick.");
const std::string_view SIGN_IN_FAILED_PAGE = TW_SIGN_IN_PAGE(
    "Sign-in did not finish", "Go back to Tarnwick to see what happened and try again.");

#undef TW_SIGN_IN_PAGE

const std::string_view NOT_FOUND_ANSWER =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string_view BAD_REQUEST_ANSWER =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string page_answer(std::string_view page) {
    // The length counts the body's bytes, 354 for SIGNED_IN_PAGE.
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
        "Connection: close\r\nCache-Control: no-store\r\n\r\n{}",
        page.size(), page);
}

}  // namespace tw
