// The bridge's side of the shell: page messages, the shell operations, fetch and link opening.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/header_value.hpp"
#include "platform/bridge_rules.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/gtk/uri_opener.hpp"
#include "platform/gtk/window_record.hpp"
#include "platform/linux/scoped_fetch.hpp"

namespace tw {

namespace {

std::string op_refused_text(std::string_view op, std::string_view label) {
    return "`" + std::string(op) + "` is not allowed for the window `" + std::string(label) + "`";
}

// A text member of a page's message, read where it lies; one missing or of another type reads as
// empty, which no kind, command or operation is named.
const std::string& text_member(const Json& message, const char* key) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}

// Unlike text_member, a missing or mistyped argument is an error here, and the text is copied out,
// so the result does not depend on the message.
Result<std::string> text_arg(const Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) {
        return fail(std::string("missing text argument ") + key);
    }
    return it->get<std::string>();
}

std::optional<int> int_arg(const Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number())
        return std::nullopt;
    return static_cast<int>(it->get<double>());
}

bool bool_arg(const Json& args, const char* key, bool fallback) {
    const auto it = args.find(key);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Json point(int x, int y) {
    return Json{{"x", x}, {"y", y}};
}
Json size(int w, int h) {
    return Json{{"width", w}, {"height", h}};
}

// The page sees success without a value as JSON null; an error keeps its text.
Result<Json> status_value(const Status& s) {
    if (!s)
        return fail(s.error());
    return Json(nullptr);
}

template <class T>
Result<Json> value_of(const Result<T>& r) {
    if (!r)
        return fail(r.error());
    return Json(*r);
}

// Missing sizes and flags take the defaults below, while a missing x or y stays empty, so that "no
// position given" differs from position 0.
WindowSpec spec_from(const Json& args, std::string label) {
    WindowSpec spec;
    spec.label = std::move(label);
    spec.address = args.value("url", std::string());
    spec.title = args.value("title", std::string());
    spec.width = int_arg(args, "width").value_or(800);
    spec.height = int_arg(args, "height").value_or(600);
    spec.min_width = int_arg(args, "minWidth").value_or(0);
    spec.min_height = int_arg(args, "minHeight").value_or(0);
    spec.x = int_arg(args, "x");
    spec.y = int_arg(args, "y");
    spec.center = bool_arg(args, "center", false);
    spec.resizable = bool_arg(args, "resizable", true);
    spec.maximizable = bool_arg(args, "maximizable", true);
    spec.decorations = bool_arg(args, "decorations", true);
    spec.focus = bool_arg(args, "focus", true);
    spec.visible = bool_arg(args, "visible", true);
    return spec;
}

std::optional<GdkWindowEdge> edge_of(std::string_view edge) {
    static constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> edges = {{
        {"n", GDK_WINDOW_EDGE_NORTH},
        {"s", GDK_WINDOW_EDGE_SOUTH},
        {"e", GDK_WINDOW_EDGE_EAST},
        {"w", GDK_WINDOW_EDGE_WEST},
        {"ne", GDK_WINDOW_EDGE_NORTH_EAST},
        {"nw", GDK_WINDOW_EDGE_NORTH_WEST},
        {"se", GDK_WINDOW_EDGE_SOUTH_EAST},
        {"sw", GDK_WINDOW_EDGE_SOUTH_WEST},
    }};
    for (const auto& [name, value] : edges) {
        if (name == edge)
            return value;
    }
    return std::nullopt;
}

// Bodies cross the bridge as base64 because a JSON string holds text, not arbitrary bytes. The
// explicit length keeps zero bytes inside the data.
std::string base64_encode(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

// The decoded length, not a terminator, bounds the copy, so a body containing zero bytes arrives
// whole.
std::string base64_decode(const std::string& text) {
    gsize length = 0;
    guchar* data = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(data), length);
    g_free(data);
    return out;
}

// Checks the page's arguments before any transfer starts: a missing url or one bad header refuses
// the whole request. A missing method means GET, headers that are not an array count as none, and
// a body that is not text leaves the request's body as it was built.
Result<PageFetchRequest> fetch_request_from(const Json& args) {
    PageFetchRequest request;
    auto url = text_arg(args, "url");
    if (!url)
        return fail(url.error());
    request.url = *url;
    request.method = args.value("method", std::string("GET"));
    if (const auto it = args.find("headers"); it != args.end() && it->is_array()) {
        for (const Json& pair : *it) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                !pair[1].is_string()) {
                return fail("fetch: headers must be [name, value] pairs of texts");
            }
            const std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
            if (!is_header_name(name) || !is_header_value(value)) {
                return fail("fetch: invalid header " + name);
            }
            request.headers.emplace_back(name, value);
        }
    }
    if (const auto it = args.find("body"); it != args.end() && it->is_string()) {
        request.body = base64_decode(it->get<std::string>());
    }
    return request;
}

Json fetch_response_json(const PageFetchResponse& r) {
    Json headers = Json::array();
    // Pairs instead of an object, so that a header name occurring twice can keep both values.
    for (const auto& [name, value] : r.headers)
        headers.push_back(Json::array({name, value}));
    return Json{{"status", r.status},
                {"statusText", r.status_text},
                {"url", r.url},
                {"headers", headers},
                {"body", base64_encode(r.body)}};
}

}  // namespace

// Sorts a page's message by its kind: a command for the host, an event, or a shell operation. The
// label is the sending window's and is what the policy is asked about. Every branch either answers
// and returns or moves the responder on, which keeps the rule of exactly one answer.
void GtkShell::handle_message(const std::string& label, Json message, BridgeResponder respond) {
    const std::string& kind = text_member(message, "kind");
    // The arguments move on to the command: a page can send large ones, copied for nothing.
    const auto args_it = message.find("args");
    // Anything but an object is replaced by an empty one, so the argument readers further on can
    // look up keys without checking the type. Moving out the args member leaves the kind reference
    // into the message valid.
    Json args =
        args_it != message.end() && args_it->is_object() ? std::move(*args_it) : Json::object();
    if (kind == "invoke") {
        const std::string& command = text_member(message, "cmd");
        if (!policy_.command_allowed(label, command)) {
            respond(fail("the command `" + command + "` is not allowed for the window `" + label +
                         "`"));
            return;
        }
        if (!command_handler_) {
            respond(fail("Command " + command + " not found"));
            return;
        }
        // The responder goes along, so the answer may come after this returns. The command name is
        // only a reference into the message, which ends with this call; a handler that defers its
        // work must copy it.
        command_handler_(label, command, std::move(args), std::move(respond));
        return;
    }
    if (kind == "emit") {
        const auto target_it = message.find("target");
        // A target that is not text counts as no target, so the event is treated as a broadcast
        // and needs the event.emit permission instead of event.emit_to.
        const bool to_one = target_it != message.end() && target_it->is_string();
        const char* op = to_one ? "event.emit_to" : "event.emit";
        if (!policy_.op_allowed(label, op)) {
            respond(fail(op_refused_text(op, label)));
            return;
        }
        const std::string& event = text_member(message, "event");
        // Permission to emit does not extend to these names: a page that may broadcast is still
        // refused when the name is a launcher event's.
        if (is_launcher_event_name(event)) {
            respond(fail(std::string(LAUNCHER_EVENT_NAME_TEXT)));
            return;
        }
        const Json payload = message.contains("payload") ? message["payload"] : Json(nullptr);
        // The page's label goes along as the source, which events from the host do not have.
        deliver(to_one ? std::optional<std::string>(target_it->get<std::string>()) : std::nullopt,
                event, payload, label);
        respond(Json(nullptr));
        return;
    }
    if (kind == "op") {
        run_op(label, text_member(message, "name"), args, std::move(respond));
        return;
    }
    respond(fail("unknown bridge message `" + kind + "`"));
}

// Asks the policy under the operation's full name before choosing a branch, so unknown names are
// checked too. Only the fetch takes the responder with it, because it finishes later on another
// thread; the other branches answer before returning.
void GtkShell::run_op(const std::string& caller, const std::string& op, const Json& args,
                      BridgeResponder respond) {
    if (!policy_.op_allowed(caller, op)) {
        respond(fail(op_refused_text(op, caller)));
        return;
    }
    if (op == "http.fetch") {
        start_fetch(caller, args, std::move(respond));
        return;
    }
    if (op == "opener.open_url") {
        respond(open_url(caller, args));
        return;
    }
    if (op == "app.version") {
        respond(Json(options_.version));
        return;
    }
    respond(window_op(caller, op, args));
}

// Without a label argument an operation acts on the calling window, so window.hide with no
// arguments hides the caller. The operations in the first half do not need the window's record
// here; those after need() work on its GTK widget directly.
Result<Json> GtkShell::window_op(const std::string& caller, const std::string& op,
                                 const Json& args) {
    const std::string label = args.value("label", caller);
    // The policy has already settled whether the caller may use this operation; this settles on
    // which window. For window.create the label is the new window's name, so it is checked before
    // that window is made.
    if (!window_op_may_target(caller, op, label)) {
        return fail("`" + op + "` on the window `" + label + "` is not allowed for the window `" +
                    caller + "`");
    }
    if (op == "window.create")
        return status_value(create_window(spec_from(args, label)));
    if (op == "window.exists")
        return Json(exists(label));
    if (op == "window.labels")
        return Json(labels());
    if (op == "window.available_monitors")
        return monitors_json();
    if (op == "window.primary_monitor")
        return primary_monitor_json();
    if (op == "window.show")
        return status_value(show(label));
    if (op == "window.hide")
        return status_value(hide(label));
    if (op == "window.focus")
        return status_value(focus(label));
    if (op == "window.unminimize")
        return status_value(unminimize(label));
    if (op == "window.minimize")
        return status_value(minimize(label));
    if (op == "window.toggle_maximize")
        return status_value(toggle_maximize(label));
    if (op == "window.close")
        return status_value(close(label));
    if (op == "window.destroy")
        return status_value(destroy(label));
    if (op == "window.is_visible")
        return value_of(is_visible(label));
    if (op == "window.is_minimized")
        return value_of(is_minimized(label));
    if (op == "window.is_maximized")
        return value_of(is_maximized(label));
    if (op == "window.is_focused")
        return value_of(is_focused(label));

    // A label without a window fails here, so an unknown operation on such a label reports the
    // missing window and not the unknown name.
    auto found = need(label);
    if (!found)
        return fail(found.error());
    Window& w = **found;
    GtkWindow* window = GTK_WINDOW(w.window);
    // GTK 3 measures in logical pixels and the page in device pixels, so values going out are
    // multiplied by this and values coming in are divided by it.
    const int scale = gtk_widget_get_scale_factor(w.window);
    if (op == "window.current_monitor")
        return monitor_of_window_json(w.window);
    if (op == "window.is_decorated")
        return Json(gtk_window_get_decorated(window) != 0);
    if (op == "window.is_resizable")
        return Json(gtk_window_get_resizable(window) != 0);
    if (op == "window.title")
        return Json(std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
    if (op == "window.scale_factor")
        return Json(static_cast<double>(scale));
    if (op == "window.set_title") {
        auto title = text_arg(args, "title");
        if (!title)
            return fail(title.error());
        gtk_window_set_title(window, title->c_str());
        return Json(nullptr);
    }
    if (op == "window.request_user_attention") {
        gtk_window_set_urgency_hint(window, TRUE);
        return Json(nullptr);
    }
    if (op == "window.inner_position" || op == "window.outer_position") {
        int x = 0, y = 0;
        GdkWindow* gdk = gtk_widget_get_window(w.window);
        // The frame extents include the window manager's decorations. There is no GdkWindow before
        // the window is realized, and the outer position then falls back to the same reading as
        // the inner one.
        if (op == "window.outer_position" && gdk != nullptr) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            x = frame.x;
            y = frame.y;
        } else {
            gtk_window_get_position(window, &x, &y);
        }
        return point(x * scale, y * scale);
    }
    if (op == "window.inner_size" || op == "window.outer_size") {
        int width = 0, height = 0;
        GdkWindow* gdk = gtk_widget_get_window(w.window);
        // As with the position, an outer size asked for before the window is realized is answered
        // with the inner size.
        if (op == "window.outer_size" && gdk != nullptr) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            width = frame.width;
            height = frame.height;
        } else {
            gtk_window_get_size(window, &width, &height);
        }
        return size(width * scale, height * scale);
    }
    if (op == "window.set_position") {
        // Integer division drops the odd device pixel: x = 101 at scale 2 moves to logical 50,
        // which is device pixel 100. A missing coordinate counts as 0, so giving only x also moves
        // the window to the top.
        gtk_window_move(window, int_arg(args, "x").value_or(0) / scale,
                        int_arg(args, "y").value_or(0) / scale);
        return Json(nullptr);
    }
    if (op == "window.set_size") {
        // GTK requires sizes above zero, hence the floor after the division: a width of 1 at scale
        // 2 would otherwise become 0. A missing side ends up as 1 too, so callers should send
        // both.
        gtk_window_resize(window, std::max(1, int_arg(args, "width").value_or(1) / scale),
                          std::max(1, int_arg(args, "height").value_or(1) / scale));
        return Json(nullptr);
    }
    if (op == "window.start_dragging" || op == "window.start_resize_dragging") {
        // GTK starts a drag from the button, root position and time of a pointer press, and the
        // bridge message carries none of these. The window's recorded press supplies them; without
        // one there is nothing to start from. Its coordinates are passed as recorded, with no
        // scaling.
        if (!w.last_press.valid)
            return fail("no pointer press to drag from");
        const LastPress& p = w.last_press;
        if (op == "window.start_dragging") {
            gtk_window_begin_move_drag(window, static_cast<gint>(p.button), p.root_x, p.root_y,
                                       p.time);
        } else {
            const auto edge = edge_of(args.value("edge", std::string()));
            if (!edge)
                return fail("unknown window edge");
            gtk_window_begin_resize_drag(window, *edge, static_cast<gint>(p.button), p.root_x,
                                         p.root_y, p.time);
        }
        return Json(nullptr);
    }
    return fail("unknown shell operation `" + op + "`");
}

// Runs the cheap refusals on the calling thread, then hands the transfer to the task runner so
// that a slow server does not block the main loop. Each early return answers first, and the
// responder is moved only into the task.
void GtkShell::start_fetch(const std::string& caller, const Json& args, BridgeResponder respond) {
    auto request = fetch_request_from(args);
    if (!request) {
        respond(fail(request.error()));
        return;
    }
    // The scope check is copied by value: it runs on the pool, and every hop asks it again.
    auto allowed = policy_.fetch_allowed;
    ScopeCheck in_scope = [allowed, caller](std::string_view address) {
        return allowed(caller, address);
    };
    // Checking the first address here refuses it without using a pool thread.
    if (!in_scope(request->url)) {
        respond(fail(fetch_refused_text(request->url)));
        return;
    }
    // The window supplies the stop token that ties the transfer to it, so a caller whose window is
    // already gone gets the same answer as a cancelled fetch.
    Window* window = find(caller);
    if (window == nullptr) {
        respond(fail(std::string(FETCH_CANCELLED_TEXT)));
        return;
    }
    // The task holds its own copies of the check, limits and token and captures no pointer to the
    // shell or the window, either of which may be destroyed while it runs. It answers from the
    // pool thread, which the responder's contract permits.
    tasks_.spawn_blocking([request = std::move(*request), in_scope, limits = options_.fetch_limits,
                           stop = window->fetches.get_token(), respond = std::move(respond)] {
        auto answer = scoped_fetch(request, in_scope, limits, stop);
        if (!answer) {
            respond(fail(answer.error()));
            return;
        }
        respond(fetch_response_json(*answer));
    });
}

// The policy sees the exact text that is later opened, and it is asked before the desktop's
// handler is involved. Null tells the page that the opener reported no error, not that the target
// has loaded.
Result<Json> GtkShell::open_url(const std::string& caller, const Json& args) {
    auto url = text_arg(args, "url");
    if (!url)
        return fail(url.error());
    if (!policy_.open_allowed(caller, *url)) {
        return fail("link refused: " + *url + " is not within this window's scope");
    }
    if (auto opened = open_uri_with_default_handler(*url); !opened) {
        return fail(opened.error());
    }
    return Json(nullptr);
}

}  // namespace tw
