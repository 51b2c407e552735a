// A launcher in a process of its own: killed with SIGKILL mid-check it leaves nothing behind
// that stops the next launch, killed while its game runs the game keeps running; and the limit
// on open files, which a game's thousands of kept files would otherwise reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "common/utf8.hpp"
#include "support/served_install.hpp"
#include "testing/fake_partner_server.hpp"

extern char** environ;

namespace tw::testing {
namespace {

class LauncherProcess : public LaunchFixture {
  protected:
    void SetUp() override {
        install_from(server, *this, "brackenmoor", brackenmoor_build());
        ::setenv("TW_FAKE_GAME_REPORT", report_path().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TW_FAKE_GAME_REPORT");
        ::unsetenv("TW_FAKE_GAME_ACTION");
    }
    fs::path report_path() const { return dir.path() / "game.json"; }

    // A launcher process doing one launch; its lines go to `output`. With a shell line, the
    // launcher is started by it ("$@" being the launcher and its arguments).
    pid_t start_launcher(const std::string& ticket, const fs::path& output,
                         const std::string& game = "brackenmoor", const std::string& shell = "") {
        std::vector<std::string> args{TW_LAUNCH_CHILD,
                                      games.installs().path()->string(),
                                      home().string(),
                                      server.origin() + "/api",
                                      partner.exchange_url(),
                                      game,
                                      ticket};
        if (!shell.empty()) {
            args.insert(args.begin(), {"/bin/sh", "-c", shell, "sh"});
        }
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int exit_status_of(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool says(const fs::path& output, const std::string& line) {
        return eventually([&] { return read_file(output).find(line) != std::string::npos; });
    }

    ScriptServer server;
    FakePartnerServer partner;
};

TEST_F(LauncherProcess, MidCheckNothingStopsTheNextLaunch) {
    Answer held;
    held.delay = 60s;  // the first launcher waits in its build lookup until it is killed
    server.script("/api/games/brackenmoor/builds/current", {held});
    ::setenv("TW_FAKE_GAME_ACTION", "exit:0", 1);
    const fs::path first_out = dir.path() / "first.txt";
    const pid_t first = start_launcher(kTicket, first_out);
    ASSERT_TRUE(eventually(
        [&] { return !server.log_of("/api/games/brackenmoor/builds/current").empty(); }));
    ::kill(first, SIGKILL);
    EXPECT_EQ(exit_status_of(first), 128 + SIGKILL);
    EXPECT_EQ(read_file(first_out), "");

    const fs::path second_out = dir.path() / "second.txt";
    const pid_t second = start_launcher(kTicket, second_out);
    EXPECT_EQ(exit_status_of(second), 0) << read_file(second_out);
    EXPECT_EQ(read_file(second_out),
              "launched\ngame-exited {\"game\":\"brackenmoor\",\"code\":0}\n");
}

TEST_F(LauncherProcess, ARunningGameOutlivesItsLauncher) {
    ::setenv("TW_FAKE_GAME_ACTION", "wait", 1);
    const fs::path out = dir.path() / "launcher.txt";
    const pid_t launcher = start_launcher(kTicket, out);
    ASSERT_TRUE(says(out, "launched\n"));
    ASSERT_TRUE(eventually([&] { return fs::exists(report_path()); }));
    const pid_t game = Json::parse(read_file(report_path()))["pid"].get<pid_t>();

    ::kill(launcher, SIGKILL);
    EXPECT_EQ(exit_status_of(launcher), 128 + SIGKILL);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(::kill(game, 0), 0);
    const std::string stat = read_file("/proc/" + std::to_string(game) + "/stat");
    EXPECT_EQ(stat.substr(stat.rfind(')') + 2, 1), "S");  // waiting, not ended
    ::kill(game, SIGKILL);
}

TEST_F(LauncherProcess, KeptFilesReachTheHardLimitOnlyNotTheSoftOne) {
    BuildFiles build = cf1_build();
    for (int i = 0; i < 300; ++i) {
        build.add("tarnwick/runtime/Lib/m" + std::to_string(i) + ".pyc", "m" + std::to_string(i));
    }
    install_from(server, *this, "cf1", build);
    ::setenv("TW_FAKE_GAME_ACTION", "exit:0", 1);

    // A soft limit of 128 is raised to the hard one: all 305 files stay open.
    const fs::path raised = dir.path() / "raised.txt";
    const pid_t first = start_launcher(kTicket, raised, "cf1", "ulimit -S -n 128 && exec \"$@\"");
    EXPECT_EQ(exit_status_of(first), 0) << read_file(raised);
    EXPECT_EQ(read_file(raised), "launched\ngame-exited {\"game\":\"cf1\",\"code\":0}\n");

    // Past the hard limit the launch is refused with the could-not-open text.
    const fs::path capped = dir.path() / "capped.txt";
    const pid_t second = start_launcher(kTicket, capped, "cf1", "ulimit -n 128 && exec \"$@\"");
    EXPECT_EQ(exit_status_of(second), 1);
    const std::string said = read_file(capped);
    EXPECT_TRUE(said.starts_with("refused: could not open the game program " +
                                 path_text(install_of("cf1")) + "/"))
        << said;
    EXPECT_TRUE(said.ends_with(": Too many open files (os error 24)\n")) << said;
}

}  // namespace
}  // namespace tw::testing
