/*
 * Maps an HTTP status to the sentence shown when a download ends.
 */
#include "download/status_message.hpp"

#include <fmt/format.h>

namespace tw {

std::string download_status_message(long status) {
    switch (status) {
        case 401:
            return "Your sign-in expired during the download. It will continue after you sign in.";
        case 403:
            return "You do not have access to this game.";
        case 404:
            return "This build is no longer available. Check for updates.";
        case 429:
        // Too many requests and service unavailable share one text.
        case 503:
            return "The Tarnwick download server is busy. Try again in a few minutes.";
        // Other statuses keep their number: 500 gives "download failed (500)".
        default:
            return fmt::format("download failed ({})", status);
    }
}

}  // namespace tw
