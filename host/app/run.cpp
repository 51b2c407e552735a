#include "app/run.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "app/desktop_setup_host.hpp"
#include "app/running_instance.hpp"
#include "app/second_instance.hpp"
#include "app/service_assembly.hpp"
#include "app/setup.hpp"
#include "common/panic.hpp"
#include "common/thread_name.hpp"
#include "platform/fatal_signals.hpp"
#include "platform/gtk/desktop_session.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/linux/curl_library.hpp"
#include "platform/single_instance.hpp"
#include "platform/thread_pool_runner.hpp"
#include "platform/thread_with_stack.hpp"
#include "shell/desktop_entry.hpp"
#include "shell/launcher_icon_images.hpp"
#include "shell/window_events.hpp"
#include "webui/app_config.hpp"
#include "webui/command_permissions.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

AppConfig build_config_on_large_stack() {
    std::optional<AppConfig> config;
    constexpr std::size_t kConfigStack = 8 * 1024 * 1024;
    const auto built = run_on_thread_with_stack(
        "app-config", kConfigStack, [&] { config = build_app_context(AssetStore::embedded()); });
    if (!built) {
        panic("unable to create thread with 8MiB stack: " + built.error());
    }
    return std::move(*config);
}

ShellPolicy policy_for(const AppConfig& config) {
    return ShellPolicy{
        [&config](std::string_view label, std::string_view op) {
            return shell_op_allowed(config, label, op);
        },
        [](std::string_view label, std::string_view command) {
            return command_allowed(label, command);
        },
        [&config](std::string_view label, std::string_view url) {
            return fetch_in_scope(config, label, url);
        },
        [&config](std::string_view label, std::string_view url) {
            return open_in_scope(config, label, url);
        },
    };
}

std::function<bool(std::uint32_t)> processes_seen([[maybe_unused]] const RunHooks& hooks) {
#ifdef TW_TEST_HOOKS
    return hooks.processes_seen;
#else
    return {};
#endif
}

AssetLookup asset_lookup([[maybe_unused]] const RunHooks& hooks) {
    // The store's files live as long as the process: served from where they lie.
    const auto embedded = [](std::string_view key) -> std::optional<AssetBody> {
        if (auto file = AssetStore::embedded().file(key))
            return AssetBody{*file, nullptr};
        return std::nullopt;
    };
#ifdef TW_TEST_HOOKS
    if (hooks.extra_assets) {
        return [extra = hooks.extra_assets, embedded](std::string_view key) {
            if (auto file = extra(key)) {
                auto owned = std::make_shared<const std::vector<unsigned char>>(std::move(*file));
                return std::optional<AssetBody>(AssetBody{*owned, owned});
            }
            return embedded(key);
        };
    }
#endif
    return embedded;
}

WindowSpec spec_of(const WindowConfig& w) {
    WindowSpec spec;
    spec.label = w.label;
    spec.address = w.address;
    spec.title = w.title;
    spec.width = w.width;
    spec.height = w.height;
    spec.min_width = w.min_width;
    spec.min_height = w.min_height;
    spec.center = w.center;
    spec.visible = w.visible;
    spec.decorations = w.decorations;
    spec.resizable = w.resizable;
    spec.maximizable = w.maximizable;
    spec.focus = w.focus;
    return spec;
}

// Later launches hand their arguments to this process on the main thread. One that arrives
// before the windows exist waits here until they do. Main thread only.
class SecondLaunchRelay {
  public:
    void deliver(LaunchArgs args) {
        if (shell_ != nullptr) {
            on_second_instance(args, *shell_, *shell_);
        } else {
            early_.push_back(std::move(args));
        }
    }
    void attach(GtkShell& shell) {
        shell_ = &shell;
        for (const LaunchArgs& args : early_)
            on_second_instance(args, shell, shell);
        early_.clear();
    }

  private:
    GtkShell* shell_ = nullptr;
    std::vector<LaunchArgs> early_;
};

SecondLaunchRelay& second_launches() {
    static SecondLaunchRelay relay;
    return relay;
}

// Before anything else starts: a launch while another one runs hands over its arguments and
// ends with 0. When the claim fails (a folder that is not ours, a refused hand-over) the launcher
// still starts, on its own: being unable to start at all would be worse.
RunningInstance& claim_running_instance() {
    // Kept until the process ends in order, so later launches keep finding this one.
    static RunningInstance instance(
        single_instance_folder(desktop_dirs(), std::string(settings::APP_IDENTIFIER)),
        [](LaunchArgs args) { second_launches().deliver(std::move(args)); });
    auto claim = instance.claim(own_process().command_line());
    if (!claim) {
        std::fprintf(stderr, "single instance: %s\n", claim.error().c_str());
    } else if (!*claim) {
        std::fflush(nullptr);
        std::exit(0);
    }
    return instance;
}

std::vector<std::span<const unsigned char>> launcher_icon_pngs() {
    std::vector<std::span<const unsigned char>> pngs;
    for (const LauncherIconImage& image : launcher_icon_images()) {
        if (image.size > 0) {
            pngs.push_back(image.bytes);
        }
    }
    return pngs;
}

bool developer_extras() {
#ifdef TW_DEVTOOLS
    return true;
#else
    return false;
#endif
}

}  // namespace

void run(int argc, char** argv, const RunHooks& hooks) {
    set_current_thread_name("main");
    // Before the first web view: the script engine puts its handlers in front of these and hands
    // on only the faults that are not its own.
    if (auto installed = install_fatal_signal_handlers(); !installed) {
        std::fprintf(stderr, "%s\n", installed.error().c_str());
    }
    // Read before anything could replace the file: afterwards the system names it as deleted.
    const StartFacts start{claim_running_instance(), own_process().program_path(),
                           processes_seen(hooks)};
    const DesktopIdentity identity{std::string(settings::APP_IDENTIFIER),
                                   std::string(LAUNCHER_WINDOW_CLASS),
                                   std::string(settings::PRODUCT_NAME)};
    // Read while the toolkit and the web context start, ahead of the windows that show them.
    auto icons = WindowIcons::read_beside(launcher_icon_pngs());
    if (!open_display(argc, argv, identity)) {
        panic("error while running the Tarnwick launcher: cannot open the display");
    }

    // The managed state lives until the process ends, like everything assembled here.
    static Shell shell_state;

    static AppConfig config = build_config_on_large_stack();
#ifdef TW_TEST_HOOKS
    if (hooks.adjust_config)
        hooks.adjust_config(config);
    const bool mock_capture_devices = hooks.mock_capture_devices;
#else
    const bool mock_capture_devices = false;
#endif

    static ThreadPoolRunner tasks(PoolSizes{});
    // The page's files are decompressed while the web view starts, not when the page asks.
    tasks.spawn_blocking([] { AssetStore::embedded().warm(); });
    // Without a data folder the launcher still starts: reports stay off (the set-up finds no
    // folder either) and the web views keep their storage in memory.
    const auto data_dir = app_data_folder(desktop_dirs(), config.identifier);
    if (data_dir) {
        std::error_code ec;
        std::filesystem::create_directories(*data_dir, ec);
    }

    PageFetchLimits fetch_limits;
    fetch_limits.max_body_bytes = settings::PAGE_FETCH_MAX_BYTES;
    GtkShellOptions options{data_dir,
                            config.content_security_policy,
                            config.version,
                            developer_extras(),
                            mock_capture_devices,
                            fetch_limits,
                            std::string(settings::PAGE_BACKGROUND)};
    static GtkShell shell(
        options, policy_for(config), asset_lookup(hooks),
        [](std::string_view key) { return std::string(content_type_for(key)); }, tasks);
    set_default_window_icons(icons.get());
    // The configured windows ("main", hidden) come first, so their web process starts and the
    // page loads while the rest is assembled; nothing reaches a page's commands or events before
    // the loop runs, and the set-up runs only then.
    for (const WindowConfig& w : config.windows) {
        if (auto created = shell.create_window(spec_of(w)); !created) {
            panic("error while running the Tarnwick launcher: " + created.error());
        }
    }
    // The HTTP library opens beside the page's load: the first screen's update check needs it
    // about a second from now, and nothing before the page was asked for does.
    tasks.spawn_blocking([] {
        if (auto opened = open_http_library(); !opened)
            std::fprintf(stderr, "%s\n", opened.error().c_str());
    });

    static AppContext& app = assemble_app_context(config, tasks, shell_state, shell, start);
    CommandTable table = build_command_table(app);
#ifdef TW_TEST_HOOKS
    if (hooks.extra_commands)
        hooks.extra_commands(table, app);
    std::function<void(GtkShell&, AppContext&)> after_setup = hooks.after_setup;
    reports::UploadEnvAdjust adjust_uploader = hooks.adjust_uploader;
#else
    std::function<void(GtkShell&, AppContext&)> after_setup;
    reports::UploadEnvAdjust adjust_uploader;
#endif
    static Dispatcher dispatcher(std::move(table), tasks);

    shell.set_command_handler([](const std::string& label, const std::string& command, Json payload,
                                 BridgeResponder respond) {
        dispatcher.dispatch(command, Payload(std::move(payload)), CallContext{label},
                            std::move(respond));
    });
    shell.set_window_event_handler(
        [](const WindowEvent& event) { return handle_window_event(shell, shell_state, event); });
    // A session that ends, or Ctrl+C, quits as app_exit does.
    on_end_signals([] { quit_launcher(shell_state, shell); });

    // The set-up, the first thing the loop runs.
    GtkShell::post_to_main(
        [after_setup = std::move(after_setup), adjust_uploader = std::move(adjust_uploader)] {
            second_launches().attach(shell);
            DesktopSetupHost host(shell, config.identifier, own_process(),
                                  desktop_setup_steps(app, adjust_uploader));
            if (auto set_up = setup_app(host, shell_state); !set_up) {
                panic("Failed to setup app: " + set_up.error());
            }
            finish_interrupted_moves_after_start(app);
            if (after_setup)
                after_setup(shell, app);
        });

    const int code = shell.run_loop();
    // Every way out (app_exit, the tray's quit, the last window gone, a signal) ends here. The
    // web views go first and their processes get a few seconds to write what the pages stored;
    // only then does this process stop being the running instance, so a new start never shares
    // the storage with a web process still writing it.
    constexpr std::chrono::seconds kWebViewsEnd{5};
    shell.end_web_views(kWebViewsEnd);
    start.instance.release();
    // Tasks may still run (a download, the uploader); the process ends here all the same.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace tw
