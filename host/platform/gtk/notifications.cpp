/*
 * Shows desktop notifications through libnotify, starting the library on first use. A plain one is
 * shown and its reference dropped at once. One with a link first needs a reachable server that
 * supports actions; its reference is then kept until it is closed, so that a click can still reach
 * the callback with the link.
 */
#include "platform/gtk/notifications.hpp"

#include <libnotify/notify.h>

#include <memory>

namespace tw {
namespace {

// Each linked notification owns a heap copy of the callback and link, freed by the destroy
// function passed along with the action, so a click does not need the notifier to exist still.
struct ActionData {
    std::function<void(const std::string&)> on_open;
    std::string link;
};

Status ensure_init(const std::string& app_name) {
    if (!notify_is_initted() && !notify_init(app_name.c_str())) {
        return fail("the notification library could not start");
    }
    return {};
}

bool server_has(const char* capability, bool& reachable) {
    GList* caps = notify_get_server_caps();
    // A null list is read as no server answering, which lets the caller tell that failure from a
    // server that lacks the capability.
    reachable = caps != nullptr;
    bool found = false;
    for (GList* c = caps; c != nullptr; c = c->next) {
        found |= g_strcmp0(static_cast<const char*>(c->data), capability) == 0;
    }
    g_list_free_full(caps, g_free);
    return found;
}

Status show(NotifyNotification* note) {
    GError* error = nullptr;
    if (!notify_notification_show(note, &error)) {
        std::string text =
            error != nullptr ? error->message : "the notification could not be shown";
        g_clear_error(&error);
        return fail(text);
    }
    return {};
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name,
                                     std::function<void(const std::string&)> on_open)
    : app_name_(std::move(app_name)), on_open_(std::move(on_open)) {}

LibnotifyNotifier::~LibnotifyNotifier() = default;

Status LibnotifyNotifier::show_with_link(const std::string& title, const std::string& body,
                                         const std::string& link) {
    if (auto init = ensure_init(app_name_); !init) {
        return init;
    }
    bool reachable = false;
    const bool actions = server_has("actions", reachable);
    if (!reachable) {
        return fail("no notification server is running");
    }
    if (!actions) {
        return fail("the notification server shows no actions");
    }
    NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    notify_notification_add_action(
        note, "default", "Open",
        [](NotifyNotification*, char*, gpointer p) {
            const auto* data = static_cast<ActionData*>(p);
            data->on_open(data->link);
        },
        new ActionData{on_open_, link}, [](gpointer p) { delete static_cast<ActionData*>(p); });
    // The notification must outlive this call to hear its action; it lets go once closed.
    g_signal_connect(note, "closed",
                     G_CALLBACK(+[](NotifyNotification* n, gpointer) { g_object_unref(n); }),
                     nullptr);
    auto shown = show(note);
    if (!shown) {
        // The closed handler goes first, since it would otherwise release again the reference
        // dropped just below; it is matched by the null data it was connected with.
        g_signal_handlers_disconnect_matched(note, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             nullptr);
        g_object_unref(note);
    }
    return shown;
}

Status LibnotifyNotifier::show_plain(const std::string& title, const std::string& body) {
    if (auto init = ensure_init(app_name_); !init) {
        return init;
    }
    NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    auto shown = show(note);
    // There is no action to wait for, so the reference can go at once; the server does the
    // displaying.
    g_object_unref(note);
    return shown;
}

}  // namespace tw
