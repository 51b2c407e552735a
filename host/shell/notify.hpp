#pragma once
// The page's desktop notifications: cut to size, the body escaped for servers that render body
// markup, and a link that opens the launcher where the notification is clicked.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/notifier.hpp"

namespace tw {

inline constexpr std::size_t TOAST_TITLE_MAX = 80;
inline constexpr std::size_t TOAST_BODY_MAX = 200;
inline constexpr std::string_view DEFAULT_NOTIFICATION_LINK = "tarnwick://open";

// & < > " ' as entities; control characters below 32 other than tab and line feed as one blank.
std::string xml_escape(std::string_view text);

// Only the control-character rule: a summary is plain text to the notification server, so
// entities would show as written.
std::string plain_text_line(std::string_view text);

struct PreparedNotification {
    std::string title;
    std::string body;
    std::string link;
};

// `accepted_link` is the page's link after the deep-link grammar accepted it; nothing gives the
// default link.
PreparedNotification prepare_notification(std::string_view title, std::string_view body,
                                          std::optional<std::string> accepted_link);

// The notification with its link; when that cannot be shown, one line through `warn` and the
// plain notification with the same texts. Answers the plain notification's error when it fails too.
Status show_notification(Notifier& notifier, const PreparedNotification& note,
                         const std::function<void(const std::string&)>& warn);

}  // namespace tw
