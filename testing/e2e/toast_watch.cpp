/*
 * Reads a notification server's output line by line and keeps each toast line, so a wait can
 * search those already read before blocking for more.
 */
#include "toast_watch.hpp"

#include <chrono>

namespace e2e {

ToastWatch::ToastWatch() : server_({TW_FAKE_NOTIFICATION_SERVER}) {
    ready_ = server_.line() == "ready";
}

bool ToastWatch::wait_for(const std::string& summary, const std::string& body, double seconds) {
    // Matched as a prefix: the closing bar stops body "Done" from matching "Done now", and the
    // actions after it are ignored.
    const std::string wanted = "notify " + summary + "|" + body + "|";
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (std::size_t at = matched_;; ++at) {
        while (at == lines_.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const std::string line = server_.line(left);
            if (line == "<eof>" || line == "<timeout>") {
                return false;
            }
            lines_.push_back(line);
        }
        if (lines_[at].rfind(wanted, 0) == 0) {
            // Lines up to the match are not searched again; a failed wait leaves matched_ alone,
            // so its lines stay available.
            matched_ = at + 1;
            return true;
        }
    }
}

std::string ToastWatch::seen() const {
    std::string text;
    for (const auto& line : lines_) {
        text += (text.empty() ? "" : "; ") + line;
    }
    return text.empty() ? "no toast at all" : text;
}

}  // namespace e2e
