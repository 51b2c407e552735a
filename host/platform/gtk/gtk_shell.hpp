#pragma once
// The desktop shell on GTK 3 + WebKitGTK: web-view windows by label that share one web context
// (and so local storage, storage events and BroadcastChannel), the app scheme served from the
// embedded page, the bridge between the page and the host, and the window events. Everything
// here runs on the main thread except emit/emit_to, post_to_main and run_on_main_in_order, which
// may be called from any thread.
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/event_sink.hpp"
#include "platform/linux/scoped_fetch.hpp"
#include "platform/task_runner.hpp"
#include "platform/window_event.hpp"
#include "platform/window_system.hpp"

namespace tw {

struct GtkShellOptions {
    // The web views' persistent data goes below it; none: they keep nothing on disk (local
    // storage lasts as long as the process).
    std::optional<std::filesystem::path> data_dir;
    std::string content_security_policy;
    std::string version;
    bool developer_extras = false;
    bool mock_capture_devices = false;  // tests under Xvfb: a fake microphone
    PageFetchLimits fetch_limits;       // the page's fetch; a window's transfers end with it
    std::string page_background;        // a CSS colour every view shows until its page draws
};

// What the shell asks before it acts for a page; every answer is per window label.
struct ShellPolicy {
    std::function<bool(std::string_view label, std::string_view op)> op_allowed;
    std::function<bool(std::string_view label, std::string_view command)> command_allowed;
    std::function<bool(std::string_view label, std::string_view address)> fetch_allowed;
    std::function<bool(std::string_view label, std::string_view address)> open_allowed;
};

// A file the app scheme serves, handed to the web view without a copy: its bytes stay valid
// while `owner` is held, or for the life of the process when there is no owner.
struct AssetBody {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> owner;
};
using AssetLookup = std::function<std::optional<AssetBody>(std::string_view key)>;
using ContentTypeOf = std::function<std::string(std::string_view key)>;
// Answers exactly once, from any thread.
using BridgeResponder = std::function<void(Result<Json>)>;
// The arguments are handed over, never copied again on the way to a command.
using CommandHandler = std::function<void(const std::string& label, const std::string& command,
                                          Json args, BridgeResponder)>;

class GtkShell final : public WindowSystem, public EventSink {
  public:
    GtkShell(GtkShellOptions options, ShellPolicy policy, AssetLookup assets,
             ContentTypeOf content_type, TaskRunner& tasks);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
    void set_window_event_handler(WindowEventHandler handler) {
        event_handler_ = std::move(handler);
    }

    // Audio-only capture requests from this origin in "main" are granted, and clipboard reads
    // to every window's app page; every other permission request of every window is denied.
    void allow_microphone_for_origin(const std::string& origin) { microphone_origin_ = origin; }

    // Runs the GTK main loop until exit() or until the last window is gone; answers the code.
    int run_loop();

    // After the loop: destroys every window, then the shared web context, waiting at most
    // `bound` in all for the web engine's processes to end, so that what a page wrote just
    // before the exit (its local storage) reaches the disk.
    void end_web_views(std::chrono::milliseconds bound);

    // Queues work for the main thread, behind what is queued already; safe from any thread.
    static void post_to_main(std::function<void()> work);
    // As post_to_main, but runs at once when called on the running main loop with nothing that
    // post_to_main queued still waiting: the order of the two kinds of work is kept.
    static void run_on_main_in_order(std::function<void()> work);
    // Runs work on the main thread once the loop is idle (after the loop has started).
    static void post_idle(std::function<void()> work);

    // WindowSystem
    Status create_window(const WindowSpec& spec) override;
    bool exists(const std::string& label) const override;
    std::vector<std::string> labels() const override;
    Status show(const std::string& label) override;
    Status hide(const std::string& label) override;
    Status focus(const std::string& label) override;
    Status unminimize(const std::string& label) override;
    Status minimize(const std::string& label) override;
    Status toggle_maximize(const std::string& label) override;
    Status close(const std::string& label) override;
    Status destroy(const std::string& label) override;
    Result<bool> is_visible(const std::string& label) const override;
    Result<bool> is_minimized(const std::string& label) const override;
    Result<bool> is_maximized(const std::string& label) const override;
    Result<bool> is_focused(const std::string& label) const override;
    Result<std::string> address(const std::string& label) const override;
    void exit(int code) override;

    // EventSink: from the host, so without a source label.
    void emit(const std::string& event, const Json& payload) override;
    void emit_to(const std::string& label, const std::string& event, const Json& payload) override;

    // Test and benchmark hooks: the web view of a window, and a page call as the bridge gets it.
    WebKitWebView* web_view(const std::string& label) const;
    // The GTK window of a label (the badge and dialogs draw on it); null when there is none.
    GtkWindow* gtk_window(const std::string& label) const;

    struct Window;

  private:
    friend struct ShellCallbacks;

    Window* find(const std::string& label) const;
    Result<Window*> need(const std::string& label) const;
    void deliver(const std::optional<std::string>& target, const std::string& event,
                 const Json& payload, const std::optional<std::string>& source);
    void on_window_destroyed(const std::string& label);
    void announce(const std::string& event, Json payload);

    // The bridge: one message from a page, answered through the responder.
    void handle_message(const std::string& label, Json message, BridgeResponder respond);
    void run_op(const std::string& caller, const std::string& op, const Json& args,
                BridgeResponder respond);
    Result<Json> window_op(const std::string& caller, const std::string& op, const Json& args);
    void start_fetch(const std::string& caller, const Json& args, BridgeResponder respond);
    Result<Json> open_url(const std::string& caller, const Json& args);
    void serve(WebKitURISchemeRequest* request);
    void on_permission_request(Window& window, WebKitPermissionRequest* request);
    void destroy_windows();

    GtkShellOptions options_;
    ShellPolicy policy_;
    AssetLookup assets_;
    ContentTypeOf content_type_;
    TaskRunner& tasks_;
    // Without a GPU the views paint without compositing, which software GL would only slow.
    bool gpu_rendering_;
    CommandHandler command_handler_;
    WindowEventHandler event_handler_;
    std::optional<std::string> microphone_origin_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    int exit_code_ = 0;
    bool loop_running_ = false;
    bool exit_requested_ = false;
};

}  // namespace tw
