// The launcher end to end under Xvfb: the real host, the embedded page in its real windows and
// the stand-in services on loopback, driven through the page as a person would (run_e2e.sh sets
// the scene). TW_E2E_MODE picks the run: "main" (the main path), "kill-first" / "kill-again" (a
// first install killed with SIGKILL and finished by a new start), "bench-..." (the benchmark's
// runs) or "repl" (page bodies read from a FIFO, for working on the tests). Prints PASS or FAIL per
// check and exits 0 when all passed.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/app_context.hpp"
#include "app/run.hpp"
#include "e2e_flows.hpp"
#include "games/games_state.hpp"
#include "page_driver.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "reports/report_uploader.hpp"

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// Page bodies from a FIFO, one a line as "<window label>\t<body>", each answer printed.
void repl(e2e::PageDriver& driver, const std::string& fifo) {
    for (;;) {
        std::ifstream in(fifo);
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos) {
                continue;
            }
            const std::string label = line.substr(0, tab);
            const std::string body = line.substr(tab + 1);
            if (label == "shot") {
                driver.screenshot(body);
            } else if (label == "quit") {
                driver.finish();
            } else {
                std::printf("repl> %s\n", driver.js(label, body).c_str());
            }
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = env_or("TW_E2E_MODE", "main");
    tw::RunHooks hooks;
    // The report uploader's real pauses (45 s after start, a minute after a launch) would make
    // the crash step wait minutes; the same steps run here after a second or two.
    hooks.adjust_uploader = [](tw::reports::UploadEnv& env) {
        env.timing.start_wait = std::chrono::seconds(1);
        env.timing.launch_quiet = std::chrono::seconds(2);
        env.timing.hold_back_check = std::chrono::seconds(1);
        env.timing.after_entry = std::chrono::seconds(0);
        env.timing.idle = std::chrono::seconds(2);
    };
    // The machine's other programs are not the run's: a developer's own client, or another
    // test's fake one, is never closed by a start here.
    hooks.processes_seen = [](std::uint32_t) { return false; };
    hooks.after_setup = [mode](tw::GtkShell& shell, tw::AppContext& app) {
        std::thread([&shell, &app, mode] {
            const std::string name = mode.rfind("kill", 0) == 0 ? "e2e-kill" : "e2e";
            e2e::PageDriver driver(shell, env_or("TW_E2E_OUT", "."), name);
            if (mode == "repl") {
                repl(driver, env_or("TW_E2E_REPL", "/tmp/tw-e2e-repl"));
            } else if (mode == "kill-first") {
                std::printf("e2e-kill: launcher pid %d\n", static_cast<int>(::getpid()));
                e2e::first_install_until_killed(driver);
            } else if (mode == "kill-again") {
                e2e::first_install_again(driver);
            } else if (mode == "bench-sign-in") {
                e2e::bench_sign_in(driver);
            } else if (mode == "bench-start") {
                e2e::bench_start(driver, std::atoll(env_or("TW_E2E_EXEC_MS", "0").c_str()));
            } else if (mode == "bench-install") {
                std::filesystem::path installs;
                driver.on_main([&] { installs = app.games.installs().path().value_or(""); });
                e2e::bench_install(
                    driver,
                    [&driver, &app] {
                        std::string token;
                        driver.on_main([&] { token = app.games.token().value_or(""); });
                        return token;
                    },
                    installs);
            } else {
                e2e::main_path(driver);
            }
            driver.finish();
        }).detach();
    };
    tw::run(argc, argv, hooks);
}
