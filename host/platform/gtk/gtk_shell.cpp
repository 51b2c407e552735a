#include "platform/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>

#include "platform/bridge_message.hpp"
#include "platform/gtk/bridge_script.hpp"
#include "platform/gtk/graphics_device.hpp"
#include "platform/gtk/view_tooltip.hpp"
#include "platform/gtk/web_processes.hpp"
#include "platform/gtk/window_record.hpp"
#include "platform/gtk/window_resize_border.hpp"
#include "webui/app_origin.hpp"

namespace tw {

const std::string& app_origin_prefix() {
    static const std::string prefix = std::string(APP_ORIGIN) + "/";
    return prefix;
}

namespace {

std::string current_exception_cause() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

// {"ok":true,"value":...} written around the value's own text, without building an object first.
std::string envelope_text(const Result<Json>& result) {
    constexpr auto replace = Json::error_handler_t::replace;
    if (!result)
        return Json{{"ok", false}, {"error", result.error()}}.dump(-1, ' ', false, replace);
    std::string text = R"({"ok":true,"value":)";
    text += result->dump(-1, ' ', false, replace);
    text += '}';
    return text;
}

// The answer goes back as the reply's message text, never as a script value. A reply value
// must belong to the script context that the web view library shares among its messages, which
// it lets go once that has been idle for 10 to 20 s and then makes anew; an answer that comes
// later (an install's answer comes when the install ends) would be a value of a context the library
// no longer uses. The library turns such a value's text into an atom of its new context while the
// text belongs to the old one: once the old context is gone, the new one's own end reads and
// frees the text again, in memory that may by then hold anything else. A message text is copied
// as it is and touches no script context. The page's side reads the envelope from the rejection
// it causes (bridge_script.cpp).
void send_reply_text(WebKitScriptMessageReply* reply, const std::string& text) {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

}  // namespace

// The C callbacks reach the shell through these; they run on the main thread.
struct ShellCallbacks {
    struct WindowRef {
        GtkShell* shell;
        std::string label;
    };

    static GtkShell::Window* window_of(gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        return ref->shell->find(ref->label);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        if (ref->shell->event_handler_ &&
            ref->shell->event_handler_({ref->label, WindowEventKind::CloseRequested}) ==
                CloseResponse::Prevent) {
            return TRUE;
        }
        return FALSE;  // GTK destroys the window
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        ref->shell->on_window_destroyed(ref->label);
    }

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        GtkShell::Window* w = window_of(data);
        if (w == nullptr)
            return FALSE;
        const int scale = gtk_widget_get_scale_factor(widget);
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        if (x != w->last_position.x || y != w->last_position.y) {
            w->last_position = {x, y};
            ref->shell->deliver(std::nullopt, "window-moved",
                                Json{{"label", ref->label}, {"x", x * scale}, {"y", y * scale}},
                                std::nullopt);
        }
        if (width != w->last_size.width || height != w->last_size.height) {
            w->last_size = {width, height};
            hide_view_tooltip(GTK_WIDGET(w->view));
            ref->shell->deliver(
                std::nullopt, "window-resized",
                Json{{"label", ref->label}, {"width", width * scale}, {"height", height * scale}},
                std::nullopt);
        }
        return FALSE;
    }

    // Focus comes and goes without moving the page under the pointer.
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        GtkShell::Window* w = window_of(data);
        if (w != nullptr && (event->changed_mask & ~GDK_WINDOW_STATE_FOCUSED) != 0)
            hide_view_tooltip(GTK_WIDGET(w->view));
        return FALSE;
    }

    static gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        if (event->in)
            gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
        ref->shell->deliver(std::nullopt, "window-focus",
                            Json{{"label", ref->label}, {"focused", event->in != 0}}, std::nullopt);
        return FALSE;
    }

    static void on_realize(GtkWidget* widget, gpointer data) {
        GtkShell::Window* w = window_of(data);
        if (w != nullptr && !w->maximizable) {
            gdk_window_set_functions(gtk_widget_get_window(widget),
                                     static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
        }
    }

    static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
        GtkShell::Window* w = window_of(data);
        if (w != nullptr && w->asked_position) {
            gtk_window_move(GTK_WINDOW(widget), w->asked_position->x, w->asked_position->y);
            w->asked_position.reset();
        }
        return FALSE;
    }

    // Frameless windows start moves and resizes from the page: remember the press that began it.
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        GtkShell::Window* w = window_of(data);
        if (w != nullptr && event->type == GDK_BUTTON_PRESS) {
            w->last_press = {event->button, static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time, true};
        }
        return FALSE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri == nullptr || !std::string_view(uri).starts_with(app_origin_prefix())) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    // The view is drawn from its page's first load on. Its first draw waits on the main thread,
    // for up to half a second, until the web process has painted the page; but before the load has
    // finished the page cannot paint, since its document, styles and scripts come from this
    // scheme, which is served on this same main thread. Drawn sooner, the view held up its own
    // page's files by that half second. Until then the window shows its background colour.
    static void show_view(WebKitWebView* view) {
        if (gtk_widget_get_visible(GTK_WIDGET(view)))
            return;
        gtk_widget_show(GTK_WIDGET(view));
        // The window was mapped without it, so nothing in it has the keyboard focus yet.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == nullptr)
            gtk_widget_grab_focus(GTK_WIDGET(view));
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_FINISHED)
            show_view(view);
    }

    static gboolean show_view_anyway(gpointer data) {
        const auto* ref = static_cast<const WindowRef*>(data);
        if (GtkShell::Window* w = ref->shell->find(ref->label)) {
            w->show_view_timer = 0;
            show_view(w->view);
        }
        return G_SOURCE_REMOVE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }

    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        GtkShell::Window* w = window_of(data);
        if (w == nullptr) {
            webkit_permission_request_deny(request);
        } else {
            ref->shell->on_permission_request(*w, request);
        }
        return TRUE;
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
        auto* ref = static_cast<WindowRef*>(data);
        GtkShell::Window* w = window_of(data);
        webkit_script_message_reply_ref(reply);
        // The answer may come from another thread and after the window is gone; it always goes
        // back on the main thread, exactly once, and never ahead of work queued there before it.
        auto answered = std::make_shared<bool>(false);
        const auto answer = [reply, answered](Result<Json> result) {
            auto send = [reply, answered, text = envelope_text(result)] {
                if (*answered)
                    return;
                *answered = true;
                send_reply_text(reply, text);
                webkit_script_message_reply_unref(reply);
            };
            GtkShell::run_on_main_in_order(std::move(send));
        };
        BridgeResponder respond = answer;
        if (w == nullptr || w->view == nullptr) {
            respond(fail("the window is gone"));
            return TRUE;
        }
        const char* uri = webkit_web_view_get_uri(w->view);
        if (uri == nullptr || !std::string_view(uri).starts_with(app_origin_prefix())) {
            respond(fail("the shell answers only pages of the app"));
            return TRUE;
        }
        char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        auto message = read_bridge_message(text == nullptr ? "" : text);
        g_free(text);
        if (!message) {
            respond(fail(std::move(message.error())));
            return TRUE;
        }
        try {
            ref->shell->handle_message(ref->label, std::move(*message), std::move(respond));
        } catch (...) {
            // A member of a type the shell did not expect (a number where it reads a text):
            // the call's error, never an exception through the engine's frames.
            answer(fail("malformed bridge message: " + current_exception_cause()));
        }
        return TRUE;
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        static_cast<GtkShell*>(data)->serve(request);
    }

    static void free_ref(gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); }
};

namespace {

bool valid_label(std::string_view label) {
    return !label.empty() && label.size() <= 64 && std::ranges::all_of(label, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '/' || c == ':';
    });
}

// "index.html?chat" and "/index.html" are the app's; anything with a scheme or a host is not.
std::optional<std::string> app_address(std::string_view address) {
    if (address.find("://") != std::string_view::npos || address.starts_with("//") ||
        address.find(':') < address.find_first_of("/?#")) {
        return std::nullopt;
    }
    while (address.starts_with('/'))
        address.remove_prefix(1);
    return app_origin_prefix() + std::string(address);
}

// The window's own first frames come before the view has drawn anything: the theme's light
// window colour would show through.
void paint_window_background(GtkWidget* window, const GdkRGBA& colour) {
    gchar* css_colour = gdk_rgba_to_string(&colour);
    const std::string css = std::string("window { background-color: ") + css_colour + "; }";
    g_free(css_colour);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

template <class F>
void connect(gpointer instance, const char* signal, F callback, GtkShell* shell,
             const std::string& label) {
    g_signal_connect_data(instance, signal, G_CALLBACK(callback),
                          new ShellCallbacks::WindowRef{shell, label}, ShellCallbacks::free_ref,
                          static_cast<GConnectFlags>(0));
}

constexpr std::chrono::milliseconds kViewShownAnyway{3000};

// What post_to_main has queued and not yet run: work that must not be overtaken.
std::atomic<std::size_t> queued_main_work{0};

struct MainWork {
    std::function<void()> work;
    bool counted = false;
};

gboolean run_main_work(gpointer data) {
    auto* item = static_cast<MainWork*>(data);
    if (item->counted)
        queued_main_work.fetch_sub(1, std::memory_order_acq_rel);
    item->work();
    return G_SOURCE_REMOVE;
}

void free_main_work(gpointer data) {
    delete static_cast<MainWork*>(data);
}

}  // namespace

void GtkShell::post_to_main(std::function<void()> work) {
    // Always queued: g_main_context_invoke would run the work on the calling thread whenever no
    // loop owns the default context at that moment (before the loop starts), off the main thread.
    queued_main_work.fetch_add(1, std::memory_order_acq_rel);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_main_work, new MainWork{std::move(work), true},
                          free_main_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void GtkShell::run_on_main_in_order(std::function<void()> work) {
    // On the running loop's own thread with nothing queued ahead, the work runs now: a queued
    // hop would cost a whole turn of the loop. Otherwise it waits behind what came first.
    const bool on_loop = g_main_context_is_owner(g_main_context_default()) && g_main_depth() > 0;
    if (on_loop && queued_main_work.load(std::memory_order_acquire) == 0) {
        work();
        return;
    }
    post_to_main(std::move(work));
}

void GtkShell::post_idle(std::function<void()> work) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_main_work, new MainWork{std::move(work)},
                    free_main_work);
}

GtkShell::GtkShell(GtkShellOptions options, ShellPolicy policy, AssetLookup assets,
                   ContentTypeOf content_type, TaskRunner& tasks)
    : options_(std::move(options)),
      policy_(std::move(policy)),
      assets_(std::move(assets)),
      content_type_(std::move(content_type)),
      tasks_(tasks),
      gpu_rendering_(gpu_render_node_present()) {
    WebKitWebsiteDataManager* manager = nullptr;
    if (options_.data_dir) {
        const std::string data = (*options_.data_dir / "webview").string();
        const std::string cache = (*options_.data_dir / "webview-cache").string();
        manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr);
    } else {
        manager = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The windows run the same page in one web process: with the memory cache on, a new window
    // takes the scripts, styles, fonts and pictures the others have already loaded and decoded
    // instead of asking this thread for each again and decoding it anew. The document viewer's
    // model turns that cache off.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    const std::string scheme(APP_SCHEME);
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(),
                                           ShellCallbacks::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

GtkShell::~GtkShell() {
    destroy_windows();
    g_clear_object(&context_);
}

void GtkShell::destroy_windows() {
    for (auto& [label, w] : windows_) {
        w->closing = true;
    }
    while (!windows_.empty()) {
        GtkWidget* widget = windows_.begin()->second->window;
        windows_.erase(windows_.begin());
        gtk_widget_destroy(widget);
    }
}

namespace {

// Keeps the main context's sources running (the engine talks to its processes through them)
// until `done` or the deadline.
template <class Done>
void iterate_until(Done done, std::chrono::steady_clock::time_point deadline) {
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10'000);
    }
}

}  // namespace

void GtkShell::end_web_views(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The pages go first while the shared context, and with it the network process that keeps
    // their storage, stays: a web process ends only once it has sent what its pages wrote.
    // Dropping the context at once would end the engine before those writes arrive.
    destroy_windows();
    iterate_until([] { return !web_engine_children_running(WebEngineChildren::PageProcesses); },
                  deadline);
    // Then the network process, which writes what it holds before it ends.
    g_clear_object(&context_);
    iterate_until([] { return !web_engine_children_running(WebEngineChildren::All); }, deadline);
}

int GtkShell::run_loop() {
    if (exit_requested_) {
        return exit_code_;
    }
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    return exit_code_;
}

void GtkShell::exit(int code) {
    exit_code_ = code;
    exit_requested_ = true;
    if (loop_running_) {
        gtk_main_quit();
        loop_running_ = false;
    }
}

GtkShell::Window* GtkShell::find(const std::string& label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() || it->second->closing ? nullptr : it->second.get();
}

Result<GtkShell::Window*> GtkShell::need(const std::string& label) const {
    if (Window* w = find(label)) {
        return w;
    }
    return fail("window not found: " + label);
}

WebKitWebView* GtkShell::web_view(const std::string& label) const {
    const Window* w = find(label);
    return w == nullptr ? nullptr : w->view;
}

GtkWindow* GtkShell::gtk_window(const std::string& label) const {
    const Window* w = find(label);
    return w == nullptr ? nullptr : GTK_WINDOW(w->window);
}

// After the caller's answer: a page that waits for the event once its call returned still sees it.
void GtkShell::announce(const std::string& event, Json payload) {
    post_idle([this, event, payload = std::move(payload)] {
        deliver(std::nullopt, event, payload, std::nullopt);
    });
}

Status GtkShell::create_window(const WindowSpec& spec) {
    if (!valid_label(spec.label)) {
        return fail("invalid window label `" + spec.label + "`");
    }
    if (windows_.contains(spec.label)) {
        const std::string error = "a window with the label `" + spec.label + "` already exists";
        announce("window-error", Json{{"label", spec.label}, {"error", error}});
        return fail(error);
    }
    const auto address = app_address(spec.address);
    if (!address) {
        return fail("a window shows only the app's pages: " + spec.address);
    }

    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->maximizable = spec.maximizable;
    w->content = webkit_user_content_manager_new();
    const std::string source = bridge_script_source(spec.label);
    const std::string allow = app_origin_prefix() + "*";
    const char* const allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content,
                                                                           BRIDGE_HANDLER, nullptr);
    connect(w->content,
            (std::string("script-message-with-reply-received::") + BRIDGE_HANDLER).c_str(),
            ShellCallbacks::on_message, this, spec.label);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options_.developer_extras);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, options_.mock_capture_devices);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                options_.developer_extras);
    if (!gpu_rendering_)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // A related view shares the first window's web process: a second window paints far sooner.
    WebKitWebView* related = nullptr;
    for (const auto& [_, other] : windows_) {
        if (!other->closing)
            related = other->view;
    }
    GObject* view = related != nullptr
                        ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                "user-content-manager", w->content, "settings",
                                                settings, nullptr))
                        : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                "user-content-manager", w->content, "settings",
                                                settings, nullptr));
    g_object_unref(settings);
    w->view = WEBKIT_WEB_VIEW(view);
    // Without it the view shows white until the web process has drawn the dark page, which
    // takes a second on a cold start.
    GdkRGBA background{};
    const bool has_background = gdk_rgba_parse(&background, options_.page_background.c_str());
    if (has_background) {
        webkit_web_view_set_background_color(w->view, &background);
    }
    connect(w->view, "decide-policy", ShellCallbacks::on_decide_policy, this, spec.label);
    connect(w->view, "create", ShellCallbacks::on_create, this, spec.label);
    connect(w->view, "permission-request", ShellCallbacks::on_permission, this, spec.label);
    connect(w->view, "button-press-event", ShellCallbacks::on_button_press, this, spec.label);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = window;
    if (has_background) {
        paint_window_background(window, background);
    }
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = spec.min_width;
        hints.min_height = spec.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), spec.focus);
    if (spec.center) {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    } else if (spec.x && spec.y) {
        gtk_window_move(GTK_WINDOW(window), *spec.x, *spec.y);
        w->asked_position = WindowPoint{*spec.x, *spec.y};
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
    attach_resize_border(GTK_WINDOW(window), GTK_WIDGET(w->view));
    attach_view_tooltip_hold(GTK_WIDGET(w->view));
    connect(window, "delete-event", ShellCallbacks::on_delete, this, spec.label);
    connect(window, "destroy", ShellCallbacks::on_destroy, this, spec.label);
    connect(window, "configure-event", ShellCallbacks::on_configure, this, spec.label);
    connect(window, "window-state-event", ShellCallbacks::on_window_state, this, spec.label);
    connect(window, "focus-in-event", ShellCallbacks::on_focus, this, spec.label);
    connect(window, "focus-out-event", ShellCallbacks::on_focus, this, spec.label);
    connect(window, "realize", ShellCallbacks::on_realize, this, spec.label);
    connect(window, "map-event", ShellCallbacks::on_map, this, spec.label);

    Window* raw = w.get();
    windows_[spec.label] = std::move(w);
    g_signal_connect(raw->view, "load-changed", G_CALLBACK(ShellCallbacks::on_load_changed),
                     nullptr);
    // A page whose load never finishes is shown all the same.
    raw->show_view_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kViewShownAnyway.count(), ShellCallbacks::show_view_anyway,
        new ShellCallbacks::WindowRef{this, spec.label},
        [](gpointer data) { delete static_cast<ShellCallbacks::WindowRef*>(data); });
    webkit_web_view_load_uri(raw->view, address->c_str());
    if (spec.visible) {
        gtk_widget_show(window);
    } else {
        gtk_widget_realize(window);
    }
    announce("window-created", Json{{"label", spec.label}});
    return {};
}

void GtkShell::on_window_destroyed(const std::string& label) {
    const auto it = windows_.find(label);
    if (it != windows_.end()) {
        it->second->fetches.request_stop();
        windows_.erase(it);
    }
    deliver(std::nullopt, "window-destroyed", Json{{"label", label}}, std::nullopt);
    if (event_handler_) {
        event_handler_({label, WindowEventKind::Destroyed});
    }
    // No window left: nothing can bring one back, so the program ends.
    if (windows_.empty() && loop_running_) {
        exit(0);
    }
}

bool GtkShell::exists(const std::string& label) const {
    return find(label) != nullptr;
}

std::vector<std::string> GtkShell::labels() const {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) {
        if (!w->closing)
            out.push_back(label);
    }
    return out;
}

Status GtkShell::show(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_widget_show((*w)->window);
    return {};
}

Status GtkShell::hide(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_widget_hide((*w)->window);
    return {};
}

Status GtkShell::focus(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_window_present(GTK_WINDOW((*w)->window));
    gtk_widget_grab_focus(GTK_WIDGET((*w)->view));
    return {};
}

Status GtkShell::unminimize(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_window_deiconify(GTK_WINDOW((*w)->window));
    return {};
}

Status GtkShell::minimize(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_window_iconify(GTK_WINDOW((*w)->window));
    return {};
}

Status GtkShell::toggle_maximize(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    GtkWindow* window = GTK_WINDOW((*w)->window);
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else if ((*w)->maximizable) {
        gtk_window_maximize(window);
    }
    return {};
}

Status GtkShell::close(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    gtk_window_close(GTK_WINDOW((*w)->window));
    return {};
}

Status GtkShell::destroy(const std::string& label) {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    (*w)->closing = true;
    gtk_widget_destroy((*w)->window);
    return {};
}

Result<bool> GtkShell::is_visible(const std::string& label) const {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    return gtk_widget_get_visible((*w)->window) != 0;
}

Result<bool> GtkShell::is_minimized(const std::string& label) const {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    GdkWindow* gdk = gtk_widget_get_window((*w)->window);
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkShell::is_maximized(const std::string& label) const {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    return gtk_window_is_maximized(GTK_WINDOW((*w)->window)) != 0;
}

Result<bool> GtkShell::is_focused(const std::string& label) const {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    return gtk_window_is_active(GTK_WINDOW((*w)->window)) != 0;
}

Result<std::string> GtkShell::address(const std::string& label) const {
    auto w = need(label);
    if (!w)
        return fail(w.error());
    const char* uri = webkit_web_view_get_uri((*w)->view);
    if (uri == nullptr)
        return fail("the window has no address yet");
    return std::string(uri);
}

void GtkShell::emit(const std::string& event, const Json& payload) {
    post_to_main([this, event, payload] { deliver(std::nullopt, event, payload, std::nullopt); });
}

void GtkShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
    post_to_main([this, label, event, payload] { deliver(label, event, payload, std::nullopt); });
}

void GtkShell::deliver(const std::optional<std::string>& target, const std::string& event,
                       const Json& payload, const std::optional<std::string>& source) {
    const std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const auto& [label, w] : windows_) {
        if (w->closing || (target && *target != label))
            continue;
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "e", g_variant_new_string(event.c_str()));
        g_variant_builder_add(&args, "{sv}", "p", g_variant_new_string(text.c_str()));
        g_variant_builder_add(&args, "{sv}", "s",
                              g_variant_new_string(source ? source->c_str() : ""));
        webkit_web_view_call_async_javascript_function(w->view, DELIVER_EVENT_BODY, -1,
                                                       g_variant_builder_end(&args), nullptr,
                                                       nullptr, nullptr, nullptr, nullptr);
    }
}

namespace {

// The served bytes as they are: the store's own, held by their owner until the web view is done.
GBytes* bytes_of(AssetBody body) {
    const auto* data = body.bytes.data();
    const auto size = body.bytes.size();
    if (!body.owner)
        return g_bytes_new_static(data, size);
    return g_bytes_new_with_free_func(
        data, size, [](gpointer owner) { delete static_cast<std::shared_ptr<const void>*>(owner); },
        new std::shared_ptr<const void>(std::move(body.owner)));
}

}  // namespace

void GtkShell::serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const bool ours = uri != nullptr && std::string_view(uri).starts_with(app_origin_prefix());
    std::optional<AssetBody> body;
    std::string key = path != nullptr ? path : "";
    if (ours && !key.empty()) {
        body = assets_(key);
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    GBytes* bytes = body ? bytes_of(std::move(*body)) : g_bytes_new(nullptr, 0);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
    if (body) {
        const std::string type = content_type_(key);
        // With nosniff a script is refused unless its type is in these headers.
        soup_message_headers_append(headers, "Content-Type", type.c_str());
        // The embedded files never change while the program runs, so every window may share what
        // the web process already holds of them; only a page's document is always asked anew.
        if (type.starts_with("text/html"))
            soup_message_headers_append(headers, "Cache-Control", "no-store");
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    options_.content_security_policy.c_str());
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        webkit_uri_scheme_response_set_status(response, 200, "OK");
    } else {
        soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void GtkShell::on_permission_request(Window& window, WebKitPermissionRequest* request) {
    // A clipboard read is asked for when the page's own Paste runs (a user's choice); the
    // page of any window may read it, nothing from another origin may.
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        const char* uri = webkit_web_view_get_uri(window.view);
        if (uri != nullptr && std::string_view(uri).starts_with(app_origin_prefix())) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return;
    }
    // The microphone, and the device names WebKit hands out only once this is granted, are
    // for the main window's own page: the voice settings run there and nowhere else.
    const char* uri = webkit_web_view_get_uri(window.view);
    const bool microphone_page = microphone_origin_ && window.label == "main" && uri != nullptr &&
                                 std::string_view(uri).starts_with(*microphone_origin_ + "/");
    if (microphone_page && WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        const bool audio_only = webkit_user_media_permission_is_for_audio_device(media) &&
                                !webkit_user_media_permission_is_for_video_device(media) &&
                                !webkit_user_media_permission_is_for_display_device(media);
        if (audio_only) {
            webkit_permission_request_allow(request);
            return;
        }
    }
    if (microphone_page && WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
        return;
    }
    webkit_permission_request_deny(request);
}

}  // namespace tw
