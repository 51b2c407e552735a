#include "e2e_flows.hpp"

#include <dirent.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/json.hpp"
#include "download/engine_settings.hpp"
#include "download/sha256_file.hpp"
#include "platform/desktop_dirs.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "shell/window_events.hpp"
#include "smoke_kit.hpp"
#include "standin_control.hpp"
#include "toast_watch.hpp"
#include "webui/settings.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using smoke::click;
using smoke::click_text;
using smoke::present;
using smoke::type_into;
using tw::Json;

constexpr const char* kGame = "brackenmoor";
const std::string kAction = ".action-area[data-game=\"brackenmoor\"]";

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

fs::path builds_dir() {
    return env_or("TW_E2E_BUILDS", "");
}
fs::path work_dir() {
    return env_or("TW_E2E_WORK", "");
}
fs::path install_dir() {
    return fs::path(env_or("HOME", "")) / "Tarnwick Games" / "Brackenmoor";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json manifest_of(const std::string& version) {
    return Json::parse(read_file(builds_dir() / kGame / version / "manifest.json"), nullptr, false);
}

// The files of a build that are not on disk with the build's own bytes.
std::vector<std::string> files_unlike_build(const std::string& version) {
    std::vector<std::string> wrong;
    const Json manifest = manifest_of(version);
    if (!manifest.is_object()) {
        return {"no manifest of " + version};
    }
    for (const auto& file : manifest["files"]) {
        const std::string path = file["path"].get<std::string>();
        const auto installed = install_dir() / path;
        std::error_code ec;
        if (fs::file_size(installed, ec) != file["size"].get<std::uint64_t>() ||
            read_file(installed) != read_file(builds_dir() / kGame / version / "files" / path)) {
            wrong.push_back(path);
        }
    }
    return wrong;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

std::string action_state(const std::string& phase) {
    return "return document.querySelector(" + quoted(kAction) +
           ")?.dataset.phase === " + quoted(phase) + " || ('phase ' + document.querySelector(" +
           quoted(kAction) + ")?.dataset.phase);";
}

// Page bodies over what the test's listener saw of the host's events.
const std::string kRecordEvents =
    "if (!window.__e2e) { window.__e2e = { events: [] };"
    " for (const name of ['install-progress', 'game-exited']) await window.__TW_SHELL__.listen("
    "name, (e) => window.__e2e.events.push({ name, at: performance.now(), payload: e.payload })); }"
    " return true;";

std::string events_named(const std::string& name) {
    return "return JSON.stringify(window.__e2e.events.filter((e) => e.name === " + quoted(name) +
           "));";
}

Json page_events(PageDriver& d, const std::string& name) {
    return Json::parse(d.js("main", events_named(name)), nullptr, false);
}

bool menu_item(PageDriver& d, const std::string& item, double seconds = 15) {
    return options_item(d, kAction, item, seconds);
}

std::string click_in(const std::string& dialog, const std::string& button) {
    return click_text(dialog + " button", button);
}

void sign_in(PageDriver& d) {
    d.step("sign in");
    std::string last;
    // A start with a stored sign-in goes straight to the signed-in window.
    d.wait_js("main",
              "return !!document.querySelector('.app[data-tab]') || [...document.querySelectorAll("
              "'button')].some((b) => b.textContent.trim() === 'Log in with Tarnwick');",
              60, &last);
    if (d.js("main", present(".app[data-tab]")) != "true") {
        d.screenshot("sign-in");
        d.js("main", click_text("button", "Log in with Tarnwick"));
    }
    d.expect_js("the signed-in window shows the player and the friends", "main",
                "return !!document.querySelector('.app[data-tab]') && "
                "document.body.innerText.includes('Wren') && "
                "!!document.querySelector('.friend-row');",
                60);
    d.js("main", kRecordEvents);
}

std::string action_of(const std::string& game) {
    return ".action-area[data-game=\"" + game + "\"]";
}

void open_game_page(PageDriver& d, const std::string& name = "Brackenmoor",
                    const std::string& game = kGame) {
    d.js("main",
         "const b = [...document.querySelectorAll('button')].find((e) => "
         "e.textContent.trim().toLowerCase() === 'games'); b?.click(); return !!b;");
    d.wait_js("main", click("button.cover-art[aria-label=" + quoted(name) + "]"), 20);
    d.wait_js("main", present(action_of(game)), 20);
}

void open_install_dialog(PageDriver& d, const fs::path& folder, const std::string& game) {
    d.wait_js("main", click_text(action_of(game) + " .play-button", "Install"), 20);
    d.expect_js("the install dialog offers the games folder", "main",
                shows(".modal-install", folder.string()), 20);
    if (game == kGame) {
        d.screenshot("install-dialog");
    }
}

void confirm_install(PageDriver& d) {
    d.wait_js("main",
              "const b = [...document.querySelectorAll('.modal-install button')].find((e) => "
              "e.textContent.trim() === 'Start Install' && !e.disabled); b?.click(); return !!b;",
              20);
}

void start_install(PageDriver& d, const fs::path& folder = install_dir(),
                   const std::string& game = kGame) {
    open_install_dialog(d, folder, game);
    confirm_install(d);
}

// Where the main window goes when a player puts it away: a hidden page draws no frame.
enum class Away { Minimised, InTray };

const char* away_name(Away how) {
    return how == Away::Minimised ? "minimised" : "in the tray";
}

// Minimised as the title bar's button does, or hidden as closing it to the tray does.
void put_away(PageDriver& d, Away how) {
    d.on_main([how] {
        if (how == Away::Minimised) {
            (void)smoke::shell().minimize("main");
        } else {
            (void)smoke::shell().hide("main");
        }
    });
    d.expect_js(std::string("the main window ") + away_name(how) + ", its page is hidden", "main",
                "return document.visibilityState === 'hidden' || document.visibilityState;", 20);
}

bool still_away(PageDriver& d, Away how) {
    bool away = false;
    d.on_main([&] {
        tw::GtkShell& shell = smoke::shell();
        away = how == Away::Minimised ? shell.is_minimized("main").value_or(false)
                                      : !shell.is_visible("main").value_or(true);
    });
    return away;
}

// As the tray's "Show" or a second start brings it back.
void bring_back(PageDriver& d) {
    d.on_main([] { tw::show_main_window(smoke::shell()); });
    d.expect_js("shown again, its page is visible", "main",
                "return document.visibilityState === 'visible' || document.visibilityState;", 20);
}

bool file_appears(PageDriver& d, const fs::path& path, double seconds) {
    return d.wait_main(
        [&path] {
            std::error_code ec;
            return fs::exists(path, ec);
        },
        seconds);
}

// An install that ended with the window away: its toast and its desktop shortcut came without the
// window shown again.
void expect_install_end_while_away(PageDriver& d, ToastWatch& toasts, Away how,
                                   const std::string& name) {
    const bool toasted =
        toasts.wait_for(name + " is ready", "The installation finished. You can play now.", 120);
    d.check(toasted,
            std::string("ended ") + away_name(how) + ", its toast comes without the window shown",
            toasted ? "" : toasts.seen());
    const fs::path shortcut =
        tw::desktop_folder(tw::desktop_dirs_from_environment()) / (name + ".desktop");
    const bool written = file_appears(d, shortcut, 20);
    d.check(written, "and its desktop shortcut is written", written ? "" : shortcut.string());
    d.check(still_away(d, how), std::string("the window stayed ") + away_name(how) + " meanwhile");
}

void library(PageDriver& d) {
    d.step("library");
    d.js("main",
         "const b = [...document.querySelectorAll('button')].find((e) => "
         "e.textContent.trim().toLowerCase() === 'games'); b?.click(); return !!b;");
    d.expect_js("the library lists the catalogue's games", "main",
                "const t = document.body.innerText; return t.includes('My Games') && "
                "!!document.querySelector('button.cover-art[aria-label=\"Brackenmoor\"]') && "
                "!!document.querySelector('button.cover-art[aria-label=\"Cairnfall 1\"]') || "
                "t.slice(0, 300);",
                30);
    d.screenshot("library");
}

void install_pause_resume(PageDriver& d, ToastWatch& toasts) {
    d.step("install, pause and resume");
    // Slow enough to see it move and to pause it midway: four connections at 1.5 MB/s each.
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", 1'500'000}});
    open_game_page(d);
    d.screenshot("game-page");
    start_install(d);
    d.expect_js(
        "the install runs with its progress", "main",
        "const a = document.querySelector(" + quoted(kAction) +
            "); return a?.dataset.phase === 'downloading' && a.innerText.includes('Installing')"
            " && window.__e2e.events.filter((e) => e.name === 'install-progress' && "
            "e.payload.stage === 'downloading').length >= 3 || a?.innerText;",
        60);
    d.screenshot("installing");
    d.js("main", click(kAction + " .ip-toggle[aria-label=\"Pause\"]"));
    d.expect_js("a pause shows it paused", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'paused' && a.innerText.includes('Paused') || "
                    "a?.innerText;",
                30);
    // What was in flight when the pause came may still report; then nothing moves.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto before = page_events(d, "install-progress").size();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto after = page_events(d, "install-progress").size();
    d.check(before == after, "nothing downloads while paused",
            std::to_string(before) + " then " + std::to_string(after) + " events");
    d.screenshot("paused");
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", nullptr}});
    // Resumed, the install ends with the window closed to the tray: what follows its end (the
    // record, the shortcut the dialog asks for by default, the toast) may not wait for a frame.
    put_away(d, Away::InTray);
    d.js("main", click(kAction + " .ip-toggle[aria-label=\"Resume\"]"));
    expect_install_end_while_away(d, toasts, Away::InTray, "Brackenmoor");
    bring_back(d);
    d.expect_js("resumed, the install finishes and offers Play", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'installed' && "
                    "a.querySelector('.play-button')?.textContent === 'Play' && "
                    "a.innerText.includes('Version: 2.13.0') || a?.innerText;",
                180);

    // The host sends a download's progress at most every 250 ms; the page may get two close
    // together when its loop was busy, so the count is held against the time they span.
    const Json events = page_events(d, "install-progress");
    std::vector<double> at;
    for (const auto& e : events) {
        if (e["payload"]["stage"] == "downloading" && e["payload"]["game"] == kGame) {
            at.push_back(e["at"].get<double>());
        }
    }
    const double span = at.size() > 1 ? at.back() - at.front() : 0;
    d.check(at.size() >= 3 && static_cast<double>(at.size()) <= span / 250.0 + 3,
            "download progress arrives spaced by the quarter second",
            std::to_string(at.size()) + " events over " + std::to_string(span) + " ms");
    const auto wrong = files_unlike_build("2.13.0");
    d.check(wrong.empty(), "every file of the build is on disk as built", joined(wrong));
}

void verify_repairs(PageDriver& d) {
    d.step("verify");
    // A damaged file, as a person's disk might hold one: the check must find and fetch it.
    const auto damaged = install_dir() / "Content/Localization/strings-03.bin";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "damaged";
    menu_item(d, "Scan and Repair");
    d.expect_js("the repair dialog asks first", "main",
                shows(".modal", "Scan and Repair Brackenmoor?"), 15);
    d.js("main", click_in(".modal", "Scan and Repair"));
    d.expect_js("the check runs and ends installed", "main",
                "return window.__e2e.events.some((e) => e.name === 'install-progress' && "
                "e.payload.stage === 'verifying') && document.querySelector(" +
                    quoted(kAction) + ")?.dataset.phase === 'installed';",
                120);
    const auto wrong = files_unlike_build("2.13.0");
    d.check(wrong.empty(), "the damaged file is whole again", joined(wrong));
}

void update_from_previous(PageDriver& d) {
    d.step("update");
    point_channel(builds_dir(), kGame, "live", "2.14.0");
    menu_item(d, "Check for Updates", 120);
    d.expect_js("the update shows with its size", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'update_available' && "
                    "a.innerText.includes('Update available') && "
                    "a.querySelector('.play-button')?.textContent === 'Update' || a?.innerText;",
                60);
    d.screenshot("update-available");
    d.js("main", click_text(kAction + " .play-button", "Update"));
    d.expect_js("updated to the live build", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'installed' && "
                    "a.innerText.includes('Version: 2.14.0') || a?.innerText;",
                120);
    const auto wrong = files_unlike_build("2.14.0");
    d.check(wrong.empty(), "every file is the live build's", joined(wrong));
}

std::optional<Json> game_start_report() {
    const auto path = work_dir() / "game-start.json";
    const Json report = Json::parse(read_file(path), nullptr, false);
    if (!report.is_object()) {
        return std::nullopt;
    }
    return report;
}

void play(PageDriver& d) {
    d.step("play");
    fs::remove(work_dir() / "game-start.json");
    d.js("main", click_text(kAction + " .play-button", "Play"));
    d.expect_js("the game's end reaches the page", "main",
                "return window.__e2e.events.some((e) => e.name === 'game-exited' && "
                "e.payload.game === 'brackenmoor' && e.payload.code === 0);",
                60);
    const auto report = game_start_report();
    d.check(report.has_value(), "the game started and wrote what it got");
    if (report) {
        const Json& argv = (*report)["argv"];
        const Json& env = (*report)["environment"];
        d.check(std::find(argv.begin(), argv.end(), Json("-culture=en")) != argv.end(),
                "it got the text language", argv.dump());
        d.check((*report)["cwd"] == install_dir().string(), "it runs in its install folder",
                (*report)["cwd"].dump());
        d.check(env.value("BM_AUTH_TOKEN", "").rfind("bm-at-u-self-", 0) == 0 &&
                    env.value("BM_PLAYER_TAG", "") == "Wren#2741",
                "its launch pass was exchanged for the player's partner sign-in");
    }
    d.expect_js("after the game, Play again", "main",
                "return document.querySelector(" + quoted(kAction) +
                    " + ' .play-button')?.textContent === 'Play';",
                30);
}

// The game that gets the launch pass itself, with its launcher script's arguments.
void play_cf1(PageDriver& d, ToastWatch& toasts) {
    d.step("play Cairnfall 1");
    const fs::path folder = fs::path(env_or("HOME", "")) / "Tarnwick Games" / "Cairnfall 1";
    const std::string area = action_of("cf1");
    open_game_page(d, "Cairnfall 1", "cf1");
    open_install_dialog(d, folder, "cf1");
    // The install runs and ends with the window minimised: what follows its end (the record, the
    // shortcut the dialog asks for by default, the toast) may not wait for the window to draw.
    put_away(d, Away::Minimised);
    confirm_install(d);
    expect_install_end_while_away(d, toasts, Away::Minimised, "Cairnfall 1");
    d.screenshot("installed-while-minimised");
    bring_back(d);
    d.expect_js("Cairnfall 1 installs", "main",
                "return document.querySelector(" + quoted(area) +
                    ")?.querySelector('.play-button')?.textContent === 'Play';",
                120);
    fs::remove(work_dir() / "game-start.json");
    d.js("main", click_text(area + " .play-button", "Play"));
    d.expect_js("its end reaches the page", "main",
                "return window.__e2e.events.some((e) => e.name === 'game-exited' && "
                "e.payload.game === 'cf1' && e.payload.code === 0);",
                90);
    const auto report = game_start_report();
    d.check(report.has_value(), "the runtime started and wrote what it got");
    if (report) {
        const std::string ticket = (*report)["environment"].value("TARNWICK_TICKET", "");
        const Json& argv = (*report)["argv"];
        const auto has = [&argv](const char* arg) {
            return std::find(argv.begin(), argv.end(), Json(arg)) != argv.end();
        };
        const bool pass =
            ticket.size() == 22 && ticket.find_first_not_of(
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"
                                       "vwxyz0123456789-_") == std::string::npos;
        d.check(pass, "it got the launch pass", pass ? "" : ticket);
        d.check(has("app/cf1_launcher.py") && has("--tarnwick") && has("--locale"),
                "it got the launcher script and the language", argv.dump());
        d.check((*report)["cwd"] == (folder / "tarnwick").string(),
                "it runs in the profile's working folder", (*report)["cwd"].dump());
    }
    open_game_page(d);
}

void crash_report(PageDriver& d) {
    d.step("crash");
    const auto log = install_dir() / "Saved/Logs/Brackenmoor.log";
    // The crashing variant, leaving a log with a secret the report must not carry.
    ::setenv("TW_FAKE_GAME_ACTION", "segv", 1);
    ::setenv("TW_FAKE_GAME_LEAVE", log.c_str(), 1);
    ::setenv("TW_FAKE_GAME_LEAVE_TEXT",
             "LogInit: starting\nFatal error: the fog ate the renderer\n"
             "Authorization: Bearer e2eSecretBearer0123456789\n",
             1);
    d.js("main", click_text(kAction + " .play-button", "Play"));
    d.expect_js("the crash's end reaches the page", "main",
                "return window.__e2e.events.some((e) => e.name === 'game-exited' && "
                "e.payload.code !== 0);",
                60);
    ::unsetenv("TW_FAKE_GAME_ACTION");
    ::unsetenv("TW_FAKE_GAME_LEAVE");
    Json found;
    for (int i = 0; i < 120 && found.is_null(); ++i) {
        for (const auto& r : standin_get_json("/_control/crash-reports")) {
            if (r["report"].value("source", "") == kGame) {
                found = r;
            }
        }
        if (found.is_null()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    d.check(!found.is_null(), "the uploader sent the game's crash report to the games server",
            found.is_null() ? smoke::stand_in_get("/_control/crash-reports").substr(0, 600) : "");
    if (!found.is_null()) {
        const std::string text = found["report"].dump();
        const bool has_log =
            text.find("Fatal error: the fog ate the renderer") != std::string::npos;
        d.check(has_log, "the report carries the game's log", has_log ? "" : text.substr(0, 300));
        d.check(text.find("e2eSecretBearer0123456789") == std::string::npos,
                "the secret in the log was masked");
        d.check(found["userId"] == "u-self", "it was sent with the player's sign-in");
    }
    fs::remove_all(install_dir() / "Saved");
}

void friend_request(PageDriver& d) {
    d.step("friend request");
    smoke::stand_in(
        "/_control/act",
        {{"as", "u-peat"}, {"op", "sendFriendRequest"}, {"args", Json::array({"Wren#2741"})}});
    d.expect_js("Peat's request shows in the friends panel", "main",
                "return [...document.querySelectorAll('.request-row')].some((r) => "
                "r.textContent.includes('Peat') && r.textContent.includes('Wants to be friends'));",
                30);
    d.screenshot("friend-request");
}

void chat(PageDriver& d) {
    d.step("chat");
    smoke::stand_in("/_control/act",
                    {{"as", "u-marrow"},
                     {"op", "sendFrame"},
                     {"args", Json::array({{{"type", "send"},
                                            {"channel", "dm"},
                                            {"dmPeerId", "u-self"},
                                            {"text", "are you up for a match?"},
                                            {"clientMessageId", "e2e-marrow-1"}}})}});
    d.js("main", click(".fp-chats"));
    d.check(d.wait_main([] { return smoke::shell().exists("chat"); }, 30) &&
                d.wait_js("chat", present(".chat-entry"), 30),
            "the chat window opens with its conversations");
    d.wait_js("chat",
              "const e = [...document.querySelectorAll('.chat-entry')].find((x) => "
              "x.textContent.includes('Marrow')); e?.click(); return !!e;",
              15);
    d.expect_js("Marrow's message is in the chat window", "chat",
                shows("body", "are you up for a match?"), 30);
    d.js("chat", type_into("textarea.chat-input", "ready in five"));
    d.js("chat",
         "document.querySelector('textarea.chat-input').dispatchEvent(new KeyboardEvent('keydown',"
         " { key: 'Enter', code: 'Enter', bubbles: true })); return true;");
    d.expect_js("the reply shows, and as sent once the server took it", "chat",
                "const t = document.body.innerText; return t.includes('ready in five') && "
                "!t.includes('Sending...') || t.slice(-200);",
                30);
    bool delivered = false;
    for (int i = 0; i < 60 && !delivered; ++i) {
        const Json history = Json::parse(
            smoke::stand_in("/_control/act",
                            {{"as", "u-marrow"},
                             {"op", "history"},
                             {"args", Json::array({{{"channel", "dm"}, {"dmPeerId", "u-self"}}})}}),
            nullptr, false);
        for (const auto& m : history.value("value", Json::array())) {
            delivered = delivered || m.value("text", "") == "ready in five";
        }
        if (!delivered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    d.check(delivered, "the reply reached Marrow through the games server");
    d.screenshot("chat");
    d.js("chat", click_shown("[aria-label=\"Close\"]"));
}

void uninstall(PageDriver& d) {
    d.step("uninstall");
    menu_item(d, "Uninstall");
    d.expect_js("the uninstall dialog names the folder", "main",
                shows(".modal-uninstall", install_dir().string()), 15);
    d.screenshot("uninstall-dialog");
    d.js("main", click_in(".modal-uninstall", "Uninstall"));
    d.expect_js("uninstalled, the game offers Install again", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'not_installed' && "
                    "a.querySelector('.play-button')?.textContent === 'Install' || a?.innerText;",
                60);
    std::error_code ec;
    d.check(!fs::exists(install_dir(), ec), "no file of the game is left", install_dir().string());
    d.screenshot("uninstalled");
}

}  // namespace

void main_path(PageDriver& d) {
    // The install starts from the build before the live one, so the update has work to do.
    point_channel(builds_dir(), kGame, "live", "2.13.0");
    ToastWatch toasts;
    d.check(toasts.ready(), "the scene's notification server is up");
    sign_in(d);
    d.screenshot("home");
    library(d);
    install_pause_resume(d, toasts);
    verify_repairs(d);
    update_from_previous(d);
    play(d);
    play_cf1(d, toasts);
    crash_report(d);
    friend_request(d);
    chat(d);
    uninstall(d);
}

void first_install_until_killed(PageDriver& d) {
    sign_in(d);
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", 1'000'000}});
    open_game_page(d);
    start_install(d);
    // Past a few of the resume record's saves, so some of every chunk is recorded.
    d.expect_js("the first install is under way", "main",
                "return window.__e2e.events.some((e) => e.name === 'install-progress' && "
                "e.payload.done > 30000000);",
                120);
    d.screenshot("before-kill");
    std::printf("e2e-kill: ready to be killed\n");
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
}

namespace {

struct Recorded {
    std::string path;  // the manifest path
    Json sidecar;
};

// The resume records the killed run left: "<file>.part.chunks" beside each part file.
std::vector<Recorded> resume_records() {
    std::vector<Recorded> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(install_dir(), ec)) {
        const std::string name = entry.path().string();
        const std::string suffix = ".part.chunks";
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            const auto rel = fs::relative(entry.path(), install_dir()).generic_string();
            found.push_back(Recorded{rel.substr(0, rel.size() - suffix.size()),
                                     Json::parse(read_file(entry.path()), nullptr, false)});
        }
    }
    return found;
}

}  // namespace

void first_install_again(PageDriver& d) {
    smoke::stand_in("/_control/file-rate", {{"bytesPerSecond", nullptr}});
    const auto records = resume_records();
    std::vector<std::string> whole;  // files the killed run had already put in place
    // Held by name: a loop over a member of the returned value would outlive that value.
    const Json manifest = manifest_of("2.14.0");
    for (const auto& file : manifest["files"]) {
        std::error_code ec;
        const auto at = install_dir() / file["path"].get<std::string>();
        if (fs::file_size(at, ec) == file["size"].get<std::uint64_t>()) {
            whole.push_back(file["path"].get<std::string>());
        }
    }
    d.check(!records.empty(), "the killed run left resume records", std::to_string(records.size()));
    const auto started_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    sign_in(d);
    open_game_page(d);
    d.expect_js("a first install has no record: the game offers Install", "main",
                action_state("not_installed"), 30);
    d.screenshot("after-kill");
    start_install(d);
    d.expect_js("the install finishes", "main",
                "const a = document.querySelector(" + quoted(kAction) +
                    "); return a?.dataset.phase === 'installed' || a?.innerText;",
                180);
    const auto wrong = files_unlike_build("2.14.0");
    d.check(wrong.empty(), "every file is whole and as built", joined(wrong));

    // What the second run asked for: nothing the first had recorded.
    const std::string prefix = "/api/games/brackenmoor/builds/2.14.0/files/";
    const Json log = standin_get_json("/_control/requests?listener=games&prefix=" + prefix);
    std::vector<std::string> refetched;
    std::size_t asked = 0;
    for (const auto& r : log) {
        if (r.value("at", 0LL) < started_ms) {
            continue;
        }
        ++asked;
        const std::string path = r["path"].get<std::string>().substr(prefix.size());
        const std::string range = r["headers"].value("range", "");
        std::string plain = path;
        for (std::string::size_type at; (at = plain.find("%20")) != std::string::npos;) {
            plain.replace(at, 3, " ");
        }
        if (std::find(whole.begin(), whole.end(), plain) != whole.end()) {
            refetched.push_back(plain + " (already whole)");
        }
        for (const auto& rec : records) {
            if (rec.path != plain || !rec.sidecar.is_object()) {
                continue;
            }
            const auto chunk = rec.sidecar["chunk"].get<std::uint64_t>();
            const auto done = rec.sidecar["done"];
            unsigned long long start = 0;
            if (range.empty() || std::sscanf(range.c_str(), "bytes=%llu-", &start) != 1) {
                refetched.push_back(plain + " (whole, though recorded)");
                continue;
            }
            const auto index = start / chunk;
            if (index < done.size() && start < index * chunk + done[index].get<std::uint64_t>()) {
                refetched.push_back(plain + " from " + std::to_string(start));
            }
        }
    }
    // An empty log would pass the check below without reading anything.
    d.check(asked > 0, "the new start's file requests are in the stand-in's log", "none");
    d.check(refetched.empty(), "the new start fetched nothing already recorded", joined(refetched));
}

}  // namespace e2e

namespace e2e {
namespace {

long long epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// When the host began each draw of the main window's view, in epoch milliseconds: a frame the
// page has painted is on the screen once the first draw after it has run. GTK emits "draw" only
// to a widget with a handler of its own, so the watch is a handler, not an emission hook.
struct ViewDraws {
    std::mutex mutex;
    std::vector<double> at;
    gulong handler = 0;
};

ViewDraws& main_view_draws() {
    static ViewDraws draws;
    return draws;
}

gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer) {
    const double at = std::chrono::duration<double, std::milli>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    std::lock_guard lock(main_view_draws().mutex);
    main_view_draws().at.push_back(at);
    return FALSE;
}

void watch_main_view_draws(PageDriver& d, bool on) {
    d.on_main([on] {
        ViewDraws& draws = main_view_draws();
        WebKitWebView* view = smoke::shell().web_view("main");
        if (view == nullptr) {
            return;
        }
        if (on && draws.handler == 0) {
            draws.handler = g_signal_connect(view, "draw", G_CALLBACK(on_view_draw), nullptr);
        } else if (!on && draws.handler != 0) {
            g_signal_handler_disconnect(view, draws.handler);
            draws.handler = 0;
        }
    });
}

// The first draw of the main window's view that began after `after`; 0 when none did.
double first_draw_after(double after) {
    std::lock_guard lock(main_view_draws().mutex);
    for (const double at : main_view_draws().at) {
        if (at >= after) {
            return at;
        }
    }
    return 0;
}

// The process and every process below it, from /proc's parent links.
std::vector<int> process_tree(int root) {
    std::vector<std::pair<int, int>> links;  // pid, parent
    if (DIR* dir = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(dir)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) {
                continue;
            }
            const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
            const auto close = stat.rfind(')');
            int parent = 0;
            if (close != std::string::npos &&
                std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1) {
                links.emplace_back(pid, parent);
            }
        }
        ::closedir(dir);
    }
    std::vector<int> tree{root};
    for (std::size_t at = 0; at < tree.size(); ++at) {
        for (const auto& [pid, parent] : links) {
            if (parent == tree[at]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

long long pss_kib(int pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const auto at = text.find("\nPss:");
    return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 5);
}

}  // namespace

void bench_sign_in(PageDriver& d) {
    sign_in(d);
}

void bench_start(PageDriver& d, long long exec_epoch_ms) {
    // Waits inside the page, so the moment is the page's own and not a poll's; asked again when
    // the page was replaced under the call (its first load).
    std::string painted;
    for (int i = 0; i < 60 && std::atoll(painted.c_str()) <= 0; ++i) {
        painted = d.js(
            "main",
            "while (!document.querySelector('.app[data-tab]') || "
            "!document.querySelector('.action-area')) await new Promise((r) => setTimeout(r, 5));"
            " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
            " return String(Date.now());");
        if (std::atoll(painted.c_str()) <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const long long at = std::atoll(painted.c_str());
    if (at <= 0) {
        std::printf("bench: no start figure (%s)\n", painted.substr(0, 200).c_str());
        return;
    }
    std::printf("bench: start %lld ms\n", at - exec_epoch_ms);
}

namespace {

// Put into the page before the click: the moment of the click, every bridge message the page
// sends (command or operation, with the time of its answer), the host's progress events, and
// each phase the game's action area shows, with the paint after "installed". All in epoch
// milliseconds, as the stand-ins' request log and the files' times are.
const std::string kInstallProbe = R"JS(
if (window.__bench) return !!window.__bench.click;
const button = [...document.querySelectorAll('.modal-install button')].find((e) => e.textContent.trim() === 'Start Install' && !e.disabled);
if (!button) return false;
const now = () => performance.timeOrigin + performance.now();
const b = (window.__bench = { calls: [], events: [], phases: [], wrapped: false, bare: [] });
// The bridge's own round trip just before the click, with the dialog as it stands: a command
// the host does not have, answered at once with its refusal.
for (let i = 0; i < 3; i++) {
  const t = now();
  try { await window.__TW_SHELL__.invoke('bench_no_such_command'); } catch (_) {}
  b.bare.push(now() - t);
}
// What the page keeps animating meanwhile: each running animation's name and its element.
b.animations = document.getAnimations().filter((a) => a.playState === 'running').map((a) => {
  const e = a.effect?.target;
  const what = e ? `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}` : '?';
  return `${a.animationName ?? a.transitionProperty ?? 'animation'} on ${what}`;
});
const h = window.webkit.messageHandlers.twShell;
const post = h.postMessage.bind(h);
h.postMessage = (text) => {
  let m = {};
  try { m = JSON.parse(text); } catch (_) {}
  const name = m.kind === 'invoke' ? m.cmd : m.kind === 'op' ? `${m.name} ${m.args?.url ?? ''}` : m.kind;
  const at = now();
  const done = () => b.calls.push([name, at, now()]);
  return post(text).then((r) => { done(); return r; }, (e) => { done(); throw e; });
};
b.wrapped = h.postMessage !== post;
await window.__TW_SHELL__.listen('install-progress', (e) => b.events.push([now(), e.payload.stage, e.payload.done]));
new MutationObserver(() => {
  const p = document.querySelector(ACTION)?.dataset.phase;
  if (!p || b.phases.at(-1)?.[0] === p) return;
  b.phases.push([p, now()]);
  // The task after the frame's rendering has run: the frame that shows the phase is painted.
  if (p === 'installed') requestAnimationFrame(() => setTimeout(() => { b.painted = now(); }, 0));
}).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-phase'] });
b.click = now();
button.click();
return true;
)JS";

double ctime_ms(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<double>(st.st_ctim.tv_sec) * 1000.0 +
           static_cast<double>(st.st_ctim.tv_nsec) / 1e6;
}

// CPU time (user + system) of a /proc stat file, in seconds.
double cpu_seconds(const std::string& stat_path) {
    const std::string stat = read_file(stat_path);
    const auto close = stat.rfind(')');
    unsigned long long user = 0;
    unsigned long long sys = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &sys) != 2) {
        return 0;
    }
    return static_cast<double>(user + sys) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Where the launcher's CPU time goes: the whole process (threads that have ended included), its
// main thread, its other threads still alive (the pools), and its child processes (the web
// engine's).
struct CpuTimes {
    double process = 0;
    double main = 0;
    double pools = 0;
    double children = 0;
};

CpuTimes cpu_times() {
    CpuTimes out;
    const std::string self = "/proc/" + std::to_string(::getpid());
    out.process = cpu_seconds(self + "/stat");
    out.main = cpu_seconds(self + "/task/" + std::to_string(::getpid()) + "/stat");
    if (DIR* dir = ::opendir((self + "/task").c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const int tid = std::atoi(entry->d_name);
            if (tid > 0 && tid != ::getpid()) {
                out.pools += cpu_seconds(self + "/task/" + entry->d_name + "/stat");
            }
        }
        ::closedir(dir);
    }
    for (const int pid : process_tree(::getpid())) {
        if (pid != ::getpid()) {
            out.children += cpu_seconds("/proc/" + std::to_string(pid) + "/stat");
        }
    }
    return out;
}

// Each file request as the stand-in saw it: when it came, when the stand-in had handed over the
// whole answer, and the pace between, so the order and overlap of the transfers show.
void print_request_timeline(const std::vector<Json>& requests, std::size_t prefix, double click) {
    std::printf("bench:   file requests (asked, answer handed over, ms from the click):\n");
    for (const auto& r : requests) {
        const auto at = static_cast<double>(r.value("at", 0LL)) - click;
        const auto sent = static_cast<double>(r.value("sent", 0LL)) - click;
        std::string range = "whole";
        if (r.contains("headers") && r["headers"].contains("range")) {
            range = r["headers"]["range"].get<std::string>();
        }
        std::printf("bench:     %7.0f %7.0f  %-40s %s\n", at, r.contains("sent") ? sent : -1.0,
                    r.value("path", "").substr(prefix).c_str(), range.c_str());
    }
}

// The games-server stand-in answers through the page's preview backend, whose pretend network
// holds a build lookup 150 ms and the channels lookup inside it 60 ms more. A real server's answer
// takes the network's time instead; the launcher's own share is what is left beside it. The
// stand-in's log tells how long it held the request, its timers' lateness and its own work
// included; without that, the two holds are the wait.
constexpr double kStandinBuildListHold = 210;

// The moments of one bridge message of the page, as the probe saw it: sent and answered.
struct PageCall {
    double sent = 0;
    double answered = 0;
};

PageCall page_call(const Json& probe, const std::string& prefix, const std::string& holding = "") {
    for (const auto& c : probe["calls"]) {
        const std::string name = c[0].get<std::string>();
        if (name.rfind(prefix, 0) == 0 && name.find(holding) != std::string::npos) {
            return {c[1].get<double>(), c[2].get<double>()};
        }
    }
    return {};
}

// A wait that the launcher does not choose, with the stretch of it that lay on the way from the
// click to "installed" shown in the window.
struct FixedWait {
    std::string what;
    double on_path_ms = 0;
};

// Where the install's time went, from what the page, the stand-in and the disk saw. The page's
// two steps before game_install run side by side, so each is shown from the click; the host's
// steps follow one another, each from the end of the one before, so those lines add up to the
// rest. Answers the fixed waits found on the way.
std::vector<FixedWait> print_install_breakdown(const Json& probe, const Json& manifest,
                                               const fs::path& installs_file) {
    const double click = probe.value("click", 0.0);
    const PageCall prepare = page_call(probe, "prepare_install_folder");
    const PageCall build_list = page_call(probe, "http.fetch ", "/builds/current");
    const PageCall install = page_call(probe, "game_install");
    // The launcher's own requests: those the stand-in saw between the click and the answer.
    const std::string files = "/api/games/brackenmoor/builds/2.14.0/files/";
    double first_file = 0;
    double last_file = 0;
    double list_held = 0;  // how long the stand-in had the build list request
    std::size_t requests = 0;
    std::map<std::string, double> asked;  // path: first request
    std::vector<Json> timeline;           // every file request, in the order they came
    for (const auto& r : standin_get_json("/_control/requests?listener=games")) {
        const auto at = static_cast<double>(r.value("at", 0LL));
        const std::string path = r.value("path", "");
        if (at < click || (install.answered > 0 && at > install.answered)) {
            continue;
        }
        if (path.find("/builds/current") != std::string::npos && list_held == 0) {
            list_held = static_cast<double>(r.value("sent", 0LL)) - at;
        }
        if (path.rfind(files, 0) != 0) {
            continue;
        }
        ++requests;
        timeline.push_back(r);
        asked.emplace(path.substr(files.size()), at);
        first_file = first_file == 0 ? at : std::min(first_file, at);
        last_file = std::max(last_file, at);
    }
    double placed = 0;
    std::string last_placed;
    std::vector<std::pair<double, std::string>> largest;
    for (const auto& file : manifest["files"]) {
        const std::string path = file["path"].get<std::string>();
        const double at = ctime_ms(install_dir() / path);
        if (at > placed) {
            placed = at;
            last_placed = path;
        }
        largest.emplace_back(file["size"].get<double>(), path);
    }
    std::sort(largest.rbegin(), largest.rend());
    largest.resize(std::min<std::size_t>(largest.size(), 3));
    for (const auto& [size, path] : largest) {
        std::printf("bench:   %s (%.1f MB): first asked at %.0f ms, in place at %.0f ms\n",
                    path.c_str(), size / 1e6, asked.count(path) ? asked[path] - click : -1.0,
                    ctime_ms(install_dir() / path) - click);
    }
    print_request_timeline(timeline, files.size(), click);
    std::printf("bench:   the last file in place: %s\n", last_placed.c_str());
    double first_event = 0;
    for (const auto& e : probe["events"]) {
        if (e[1] == "downloading") {
            first_event = e[0].get<double>();
            break;
        }
    }
    double installed = 0;
    for (const auto& p : probe["phases"]) {
        if (p[0] == "installed") {
            installed = p[1].get<double>();
        }
    }
    std::string bare;
    for (const auto& t : probe.value("bare", Json::array())) {
        bare += " " + std::to_string(static_cast<int>(t.get<double>() + 0.5));
    }
    std::printf("bench:   a bare bridge round trip just before the click (ms):%s\n", bare.c_str());
    std::map<std::string, int> animations;
    for (const auto& a : probe.value("animations", Json::array())) {
        ++animations[a.get<std::string>()];
    }
    std::string running;
    for (const auto& [what, n] : animations) {
        running += (running.empty() ? " " : "; ") + std::to_string(n) + "x " + what;
    }
    std::printf("bench:   animations running at the click:%s\n",
                running.empty() ? " none" : running.c_str());
    std::printf(
        "bench: install breakdown (%s, %zu file requests, first progress event at %.0f ms):\n",
        probe.value("wrapped", false) ? "bridge watched" : "bridge not watched", requests,
        first_event > 0 ? first_event - click : -1.0);
    auto side_by_side = [&](const char* what, const PageCall& c, const std::string& note) {
        if (c.answered <= 0) {
            std::printf("bench:   %-78s     n/a\n", what);
            return;
        }
        std::printf("bench:   %-78s %7.1f ms  (%.1f to %.1f%s)\n", what, c.answered - c.sent,
                    c.sent - click, c.answered - click, note.c_str());
    };
    side_by_side("page: the dialog's folder preparation (prepare_install_folder)", prepare, "");
    side_by_side("page: the build list, asked beside it", build_list,
                 list_held > 0 ? fmt::format("; the stand-in held it {:.0f}", list_held) : "");
    const struct {
        const char* what;
        double at;
    } steps[] = {
        {"page: both answered, game_install sent", install.sent},
        {"host: folder, list checks, hash of what is there, plan (first file request)", first_file},
        {"host: transfers (last file request)", last_file},
        {"host: last transfers, hashes, placing (last file in place)", placed},
        {"host: the record written (installs.json renamed into place)", ctime_ms(installs_file)},
        {"host: clean-up, game_install answered", install.answered},
        {"page: \"installed\" set", installed},
        {"page: the frame with \"installed\" painted", probe.value("painted", 0.0)},
        {"host: that frame drawn in the window", first_draw_after(probe.value("painted", 0.0))},
    };
    double before = click;
    for (const auto& step : steps) {
        if (step.at <= 0) {
            std::printf("bench:   %-78s     n/a\n", step.what);
            continue;
        }
        std::printf("bench:   %-78s %7.1f ms  (at %7.1f)\n", step.what, step.at - before,
                    step.at - click);
        before = step.at;
    }
    // Unless something asked for a file's times since its last change, the file system stamps it
    // from the clock it reads once a tick, so two steps a tick apart or less may read the same.
    timespec tick{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0) {
        std::printf(
            "bench:   (the steps read from files' times are the file system's, in steps of up to "
            "%.0f ms)\n",
            static_cast<double>(tick.tv_sec) * 1000.0 + static_cast<double>(tick.tv_nsec) / 1e6);
    }
    const PageCall shortcut = page_call(probe, "create_desktop_shortcut");
    if (shortcut.sent > 0) {
        std::printf("bench:   (the desktop shortcut, made on a worker: %.0f to %.0f ms)\n",
                    shortcut.sent - click, shortcut.answered - click);
    }
    // The hold lies on the way as far as the build list answered after the folder was ready.
    std::vector<FixedWait> waits;
    if (build_list.answered > 0) {
        const double beyond = build_list.answered - std::max(prepare.answered, build_list.sent);
        waits.push_back(
            {"the games-server stand-in holds the build list (the preview backend's "
             "150 ms for a build lookup, 60 ms for its channels lookup)",
             std::clamp(beyond, 0.0, list_held > 0 ? list_held : kStandinBuildListHold)});
    }
    return waits;
}

}  // namespace

// A file's SHA-256 is one pass in order, on one core, whatever else runs beside it: an install
// that checks every file cannot end sooner after its largest file's first byte than this, on this
// machine (the page cache warm, as the stand-in left it).
void print_hash_floor(const Json& manifest, double curl_s) {
    const Json* largest = nullptr;
    for (const auto& file : manifest["files"])
        if (largest == nullptr ||
            file["size"].get<std::uint64_t>() > (*largest)["size"].get<std::uint64_t>())
            largest = &file;
    if (largest == nullptr)
        return;
    const fs::path path =
        builds_dir() / kGame / "2.14.0" / "files" / (*largest)["path"].get<std::string>();
    std::atomic<bool> pause{false};
    (void)tw::sha256_file(path, pause, nullptr);  // into the cache
    const auto began = std::chrono::steady_clock::now();
    const bool hashed = tw::sha256_file(path, pause, nullptr).has_value();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    const double megabytes = (*largest)["size"].get<double>() / 1e6;
    std::printf(
        "bench:   the largest file's SHA-256 on one core (%s, %.1f MB): %.0f ms%s, %.0f MB/s; "
        "%.2f of curl's whole time\n",
        (*largest)["path"].get<std::string>().c_str(), megabytes, ms, hashed ? "" : " [failed]",
        megabytes / (ms / 1000.0), ms / 1000.0 / curl_s);
}

// The game page's paint, as the window meets it without a GPU: painting is the web process's
// main thread's, so every frame's cost is time that the page's answers and renders wait for.
// First every frame that painted anything over one cycle of the friends list's game look, then
// repaints of the whole window with nothing else moving (a faint layer over it comes and goes).
const std::string kPaintProbe = R"JS(
if (window.__paint) return window.__paint.done;
const p = (window.__paint = { done: false });
(async () => {
  const now = () => performance.now();
  const frame = () => new Promise((r) => requestAnimationFrame(() => { const a = now(); setTimeout(() => r(now() - a), 0); }));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const quartiles = (xs) => { const s = [...xs].sort((a, b) => a - b); return [0.25, 0.5, 0.75].map((f) => s.length ? s[Math.floor(s.length * f)] : 0); };
  const painted = [];
  const end = now() + CYCLE;
  while (now() < end) { const t = await frame(); if (t > 1.5) painted.push(t); }
  p.frames = painted.length;
  p.frame = quartiles(painted);
  p.busy = painted.reduce((a, b) => a + b, 0);
  const still = document.createElement('style');
  still.textContent = '*{transition:none!important;animation-play-state:paused!important}';
  document.head.append(still);
  const cover = document.createElement('div');
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;pointer-events:none;background:rgba(0,0,0,0.02)';
  await sleep(200);
  const full = [];
  for (let i = 0; i < 30; i++) {
    if (cover.isConnected) cover.remove(); else document.body.append(cover);
    full.push(await frame());
    await sleep(20);
  }
  cover.remove();
  still.remove();
  p.full = quartiles(full);
  p.size = `${innerWidth} x ${innerHeight}`;
  p.done = true;
})();
return false;
)JS";

// The look switches every 6300 ms while the system asks for no reduced motion.
constexpr int kLookCycleMs = 6300;

void print_page_paint(PageDriver& d) {
    std::string probe = kPaintProbe;
    probe.replace(probe.find("CYCLE"), 5, std::to_string(kLookCycleMs));
    d.wait_js("main", probe, 60);
    const Json p =
        Json::parse(d.js("main", "return JSON.stringify(window.__paint);"), nullptr, false);
    // A page that answered oddly costs this line only, never the install's figures after it.
    if (!p.is_object() || !p.contains("full") || !p.contains("frame")) {
        std::printf("bench: the game page's paint: no figures from the page\n");
        return;
    }
    const auto q = [&](const char* key, int i) { return p[key][i].get<double>(); };
    std::printf(
        "bench: the game page's paint (%s): the whole window repainted in %.0f ms "
        "(quartiles %.0f to %.0f); over one cycle of the friends list's game look (%d ms), %d "
        "frames painted, %.0f ms each (quartiles %.0f to %.0f), %.0f %% of the web process's main "
        "thread\n",
        p.value("size", "?").c_str(), q("full", 1), q("full", 0), q("full", 2), kLookCycleMs,
        p.value("frames", 0), q("frame", 1), q("frame", 0), q("frame", 2),
        100.0 * p.value("busy", 0.0) / kLookCycleMs);
}

void bench_install(PageDriver& d, const std::function<std::string()>& session_token,
                   const fs::path& installs_file) {
    const Json manifest = manifest_of("2.14.0");
    const double megabytes = manifest["totalBytes"].get<double>() / 1e6;
    sign_in(d);
    open_game_page(d);
    print_page_paint(d);
    const std::string token = session_token();
    // The same files from the same server, four at a time as the launcher's jobs go: whole, and
    // asked as the launcher's plan asks them (a large file in ranges of a chunk), which shows
    // what the server's answers to ranges cost apart from the launcher.
    const auto scratch = work_dir() / "curl";
    const auto curl_command = [&](bool in_chunks) {
        // A range is an option of its own transfer: each transfer is a group of its own (--next),
        // with the options curl does not carry from one group to the next.
        std::string command = "curl -s --parallel --parallel-max 4";
        const std::string each = " --fail -H 'Authorization: Bearer " + token + "'";
        int n = 0;
        const auto add = [&](const std::string& url, const std::string& range) {
            command += (n == 0 ? "" : " --next") + each + range + " -o '" +
                       (scratch / std::to_string(n)).string() + "' '" + url + "'";
            ++n;
        };
        for (const auto& file : manifest["files"]) {
            const std::string url = std::string(tw::settings::GAMES_ORIGIN) +
                                    "/api/games/brackenmoor/builds/2.14.0/files/" +
                                    file["path"].get<std::string>();
            const std::uint64_t size = file["size"].get<std::uint64_t>();
            if (!in_chunks || size < tw::CHUNKED_MIN_SIZE) {
                add(url, "");
                continue;
            }
            for (std::uint64_t at = 0; at < size; at += tw::CHUNK_SIZE)
                add(url, fmt::format(" -r {}-{}", at, std::min(size, at + tw::CHUNK_SIZE) - 1));
        }
        return command;
    };
    // Every program meets the stand-in warm: the first pass over the build's files after the
    // stand-in starts ran 20-30 % slower, whoever asked, and the launcher's install came first.
    fs::create_directories(scratch);
    const bool warmed = std::system(curl_command(false).c_str()) == 0;
    fs::remove_all(scratch);
    std::printf("bench:   the stand-in warmed by one untimed curl pass over the files%s\n",
                warmed ? "" : " [failed]");
    d.wait_js("main", smoke::click_text(kAction + " .play-button", "Install"), 20);
    d.wait_js("main", shown(".modal-install"), 20);
    std::string probe = kInstallProbe;
    probe.replace(probe.find("ACTION"), 6, quoted(kAction));
    // The web processes' own pace with the dialog open and nothing asked, to set their share
    // during the install against.
    const CpuTimes idle_before = cpu_times();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const CpuTimes cpu_before = cpu_times();
    const double idle_web = cpu_before.children - idle_before.children;
    watch_main_view_draws(d, true);
    d.wait_js("main", probe, 20);
    d.wait_js("main", "return !!window.__bench.painted;", 300);
    const CpuTimes cpu_after = cpu_times();
    const Json seen =
        Json::parse(d.js("main", "return JSON.stringify(window.__bench);"), nullptr, false);
    watch_main_view_draws(d, false);
    // Until the window shows it: the page's painted frame, then the host's draw of it.
    const double shown_at = first_draw_after(seen.value("painted", 0.0));
    const double launcher_s =
        ((shown_at > 0 ? shown_at : seen.value("painted", 0.0)) - seen.value("click", 0.0)) /
        1000.0;

    // Three runs each, the middle one counted: one run on a busy machine says little.
    // Sorted seconds of three runs of a command; `failed` tells whether any of them failed.
    const auto timed_runs = [&](const std::string& command, bool& failed) {
        std::vector<double> runs;
        for (int run = 0; run < 3; ++run) {
            fs::create_directories(scratch);
            const long long curl_started = epoch_ms();
            failed = std::system(command.c_str()) != 0 || failed;
            runs.push_back(static_cast<double>(epoch_ms() - curl_started) / 1000.0);
            fs::remove_all(scratch);
        }
        std::sort(runs.begin(), runs.end());
        return runs;
    };
    bool curl_failed = false;
    const std::vector<double> whole_runs = timed_runs(curl_command(false), curl_failed);
    const std::vector<double> chunked_runs = timed_runs(curl_command(true), curl_failed);
    // The launcher's engine on its own, as a program of the same build: the same plan, pools and
    // hashes, without the page, the bridge or the launcher's other work around it.
    const char* engine = std::getenv("TW_E2E_ENGINE_BENCH");
    std::vector<double> engine_runs;
    bool engine_failed = false;
    if (engine != nullptr) {
        const auto list = work_dir() / "engine-list.json";
        std::ofstream(list) << manifest["files"].dump();
        engine_runs = timed_runs(
            fmt::format("TW_BENCH_TOKEN='{}' '{}' fetch '{}/api' '{}' '{}' {} 2.14.0", token,
                        engine, tw::settings::GAMES_ORIGIN, scratch.string(), list.string(), kGame),
            engine_failed);
    }
    const double curl_s = whole_runs[1];
    std::printf(
        "bench: install of Brackenmoor 2.14.0 (%.1f MB, %zu files): launcher %.2f s (%.1f MB/s), "
        "curl %.2f s (%.1f MB/s; runs %.2f %.2f %.2f)%s, launcher / curl %.2f\n",
        megabytes, manifest["files"].size(), launcher_s, megabytes / launcher_s, curl_s,
        megabytes / curl_s, whole_runs[0], whole_runs[1], whole_runs[2],
        curl_failed ? " [curl failed]" : "", launcher_s / curl_s);
    std::printf(
        "bench:   curl asking as the launcher's plan does (files of %llu MiB or more in %llu MiB "
        "ranges): %.2f s (runs %.2f %.2f %.2f)\n",
        static_cast<unsigned long long>(tw::CHUNKED_MIN_SIZE >> 20),
        static_cast<unsigned long long>(tw::CHUNK_SIZE >> 20), chunked_runs[1], chunked_runs[0],
        chunked_runs[1], chunked_runs[2]);
    if (!engine_runs.empty()) {
        std::printf(
            "bench:   the engine alone (tw_download_bench, the same build and stand-in): %.2f s "
            "(runs %.2f %.2f %.2f)%s, %.2f of curl's time\n",
            engine_runs[1], engine_runs[0], engine_runs[1], engine_runs[2],
            engine_failed ? " [failed]" : "", engine_runs[1] / curl_s);
    }
    print_hash_floor(manifest, curl_s);
    const auto waits = print_install_breakdown(seen, manifest, installs_file);
    double fixed_s = 0;
    for (const auto& wait : waits) {
        std::printf("bench:   fixed wait: %s: %.0f ms on the way, %.0f %% of the launcher's time\n",
                    wait.what.c_str(), wait.on_path_ms,
                    100.0 * wait.on_path_ms / 1000.0 / launcher_s);
        fixed_s += wait.on_path_ms / 1000.0;
    }
    std::printf(
        "bench: launcher / curl: %.2f raw; %.2f net of the fixed waits (launcher %.2f s less "
        "%.2f s)\n",
        launcher_s / curl_s, (launcher_s - fixed_s) / curl_s, launcher_s, fixed_s);
    const double main_s = cpu_after.main - cpu_before.main;
    const double process_s = cpu_after.process - cpu_before.process;
    std::printf(
        "bench:   CPU seconds from the click to the paint: launcher %.2f (main thread %.2f, "
        "threads "
        "still alive %.2f, threads ended since, the run's among them, %.2f), web processes %.2f "
        "(%.2f in the second before the click)\n",
        process_s, main_s, cpu_after.pools - cpu_before.pools,
        process_s - main_s - (cpu_after.pools - cpu_before.pools),
        cpu_after.children - cpu_before.children, idle_web);
    if (std::getenv("TW_BENCH_PROBE") != nullptr) {
        std::printf("bench: probe %s\n", seen.dump().c_str());
    }

    d.js("main", smoke::click(".fp-chats"));
    d.wait_js("chat", smoke::present(".chat-entry"), 60);
    std::this_thread::sleep_for(std::chrono::seconds(5));  // settled, as a person would see it
    long long total = 0;
    const auto tree = process_tree(static_cast<int>(::getpid()));
    for (const int pid : tree) {
        total += pss_kib(pid);
    }
    std::printf("bench: PSS with the main and chat windows open: %.1f MiB over %zu processes\n",
                static_cast<double>(total) / 1024.0, tree.size());
}

}  // namespace e2e
