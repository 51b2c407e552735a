/*
 * Puts the desktop services within reach of the page as named commands. Each body is a thin step
 * that decodes or checks its input, calls the shell or platform service and turns the outcome into
 * an answer. The bodies hold references to the shell and the services, so both must outlive the
 * table. Most bodies run directly in the call, while writing a shortcut goes to a worker.
 */
#include "app/periphery_commands.hpp"

#include <mutex>

#include "app/deep_link.hpp"
#include "app/periphery_services.hpp"
#include "app/second_instance.hpp"
#include "badge/badge.hpp"
#include "command/command_builder.hpp"
#include "shell/audio_list.hpp"
#include "shell/autostart.hpp"
#include "shell/idle_time.hpp"
#include "shell/notify.hpp"
#include "shell/tray_game_codec.hpp"
#include "shell/tray_menu.hpp"

namespace tw {
namespace {

// An absent value becomes JSON null, so the page gets an answer and not an error when there is no
// request.
Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The badge command takes the calling window before it reads its argument, so a call from a view
// that is not a window fails with the shell's text whatever the count.
Command taskbar_badge_command(WindowIcons& icons) {
    // Written out by hand, not with make_command, because the body needs the call context for the
    // window check and for the label of the window whose icon changes.
    return Command{"set_taskbar_badge", RunsOn::Call,
                   [&icons](const Payload& payload, const CallContext& ctx) -> Answer {
                       if (!ctx.own_window) {
                           return fail(NOT_A_WINDOW_TEXT);
                       }
                       const auto count =
                           decode_arg<std::uint32_t>("set_taskbar_badge", "count", payload);
                       if (!count) {
                           return fail(count.error());
                       }
                       // Zero removes the badge and never reaches the renderer.
                       if (*count == 0) {
                           return as_answer(icons.clear_badge(ctx.label));
                       }
                       const BadgePixels px = render_badge(*count);
                       // The pixels are copied into the image, a square of BADGE_SIZE on each
                       // side, so the image does not depend on the rendered buffer.
                       const RgbaImage image{BADGE_SIZE, BADGE_SIZE, {px.begin(), px.end()}};
                       return as_answer(icons.set_badge(ctx.label, image));
                   }};
}

void register_start_requests(CommandTable& table, Shell& shell, PeripheryServices& p) {
    // Capturing this local reference by reference is sound: the closures refer to the process
    // object itself, not to the local name, which ends with this function.
    OwnProcess& process = p.process;
    table.add(
        make_command<>("start_play_request", RunsOn::Call, {}, [&shell, &process]() -> Answer {
            // The command line is read when the page asks, not when the command is registered. The
            // shell is passed along because the answer depends on its state as well as on the
            // arguments.
            return text_or_null(start_play_request(shell, process.command_line()));
        }));
    table.add(make_command<>("start_deep_link", RunsOn::Call, {}, [&shell, &process]() -> Answer {
        return text_or_null(start_deep_link(shell, process.command_line()));
    }));
}

void register_desktop_files(CommandTable& table, PeripheryServices& p) {
    table.add(make_command<bool, bool, std::optional<bool>>(
        "set_autostart", RunsOn::Call, {"enabled", "minimized", "explicit"},
        [&p](bool enabled, bool minimized, std::optional<bool> explicit_on) -> Status {
            // File location and program path are worked out anew on each call. A page that leaves
            // out "explicit" is treated as if it had sent false.
            return set_autostart(autostart_file(p.dirs, p.identifier), p.process.program_path(),
                                 enabled, minimized, explicit_on.value_or(false));
        }));
    // On a worker: the file is synced to disk before it replaces the old one, which held the
    // window's main thread (and so its drawing) for 10-25 ms just as an install shows as done.
    // Two writes of one game's shortcut would share its temporary file, so they take turns.
    table.add(make_command<std::string>(
        "create_desktop_shortcut", RunsOn::Task, {"game"},
        [&p](std::string game) -> Result<std::string> {
            // One lock for all games, since a static local is shared by every call: shortcuts of
            // different games also wait for each other. The lock is held until the shortcut call
            // has returned.
            static std::mutex writing;
            const std::lock_guard lock(writing);
            const ShortcutPlace place{desktop_folder(p.dirs), p.process.program_path(),
                                      p.identifier};
            return create_desktop_shortcut(game, p.shortcut_guard, place);
        }));
}

void register_desktop_services(CommandTable& table, Shell& shell, PeripheryServices& p) {
    table.add(make_command<std::vector<TrayGame>, bool>(
        "set_tray_menu", RunsOn::Call, {"games", "signedIn"},
        [&shell, &p](std::vector<TrayGame> games, bool signed_in) {
            return set_tray_menu(shell, p.tray, std::move(games), signed_in);
        }));
    table.add(make_command<std::string, std::string, std::optional<std::string>>(
        "notify", RunsOn::Call, {"title", "body", "link"},
        [&p](std::string title, std::string body, std::optional<std::string> link) -> Status {
            std::optional<std::string> accepted;
            if (link) {
                accepted = validate_deep_link(*link);
            }
            return show_notification(
                p.notifier, prepare_notification(title, body, std::move(accepted)), p.warn);
        }));
    table.add(taskbar_badge_command(p.window_icons));
    table.add(make_command<>("audio_devices", RunsOn::Call, {}, [&p]() -> Answer {
        // The raw device list goes through finish_audio_list before it is turned into JSON, so the
        // page never sees the source's list directly.
        return audio_devices_json(finish_audio_list(p.audio.list()));
    }));
    table.add(make_command<>("idle_ms", RunsOn::Call, {},
                             [&p]() -> Answer { return Json(idle_ms(p.idle)); }));
}

}  // namespace

// Takes the shell and the services separately, so a caller can register these commands without
// building a whole application context.
void add_periphery_commands(CommandTable& table, Shell& shell, PeripheryServices& services) {
    register_start_requests(table, shell, services);
    register_desktop_files(table, services);
    register_desktop_services(table, shell, services);
}

void register_periphery_commands(CommandTable& table, AppContext& app) {
    add_periphery_commands(table, app.shell, app.periphery);
}

}  // namespace tw
