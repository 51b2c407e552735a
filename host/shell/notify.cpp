/*
 * Prepares the texts of a notification and hands them to the notifier. prepare_notification cuts
 * title and body and makes each fit the field it goes into; show_notification tries the clickable
 * form first and falls back to the plain one.
 */
#include "shell/notify.hpp"

#include "shell/text_cut.hpp"

namespace tw {

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Without the cast, UTF-8 bytes from 128 up would be negative where char is signed
                // and would be blanked as control characters.
                if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') {
                    out += ' ';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string plain_text_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') {
            c = ' ';
        }
    }
    return out;
}

PreparedNotification prepare_notification(std::string_view title, std::string_view body,
                                          std::optional<std::string> accepted_link) {
    // Cutting comes before escaping, so the cut cannot split an entity. The limit therefore
    // applies to the unescaped body: 200 ampersands still grow to 1000 characters.
    return PreparedNotification{
        plain_text_line(first_chars(title, TOAST_TITLE_MAX)),
        xml_escape(first_chars(body, TOAST_BODY_MAX)),
        xml_escape(accepted_link.value_or(std::string(DEFAULT_NOTIFICATION_LINK))),
    };
}

Status show_notification(Notifier& notifier, const PreparedNotification& note,
                         const std::function<void(const std::string&)>& warn) {
    const auto clickable = notifier.show_with_link(note.title, note.body, note.link);
    if (clickable) {
        return {};
    }
    warn("clickable toast failed, plain toast instead: " + clickable.error());
    return notifier.show_plain(note.title, note.body);
}

}  // namespace tw
