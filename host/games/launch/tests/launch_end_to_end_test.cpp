// Launches on loopback: each game installed from the file server by the download engine, the
// build list served there, the partner exchange at its stand-in, the fake game started for real
// and watched until it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "auth/credential_names.hpp"
#include "command/dispatcher.hpp"
#include "common/utf8.hpp"
#include "download/launcher_http.hpp"
#include "games/game_guard.hpp"
#include "games/install/apply_staged.hpp"
#include "games/install/move_game.hpp"
#include "games/install/remove_game.hpp"
#include "games/install/stage_game.hpp"
#include "games/launch/launch_commands.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "support/served_install.hpp"
#include "testing/fake_partner_server.hpp"

namespace tw::testing {
namespace {

// Runs a launch through a real HTTP client, two loopback servers and real processes. The control
// flow in a test is: install a build, pick the fake game's behaviour with act(), call launch(),
// read what the game wrote with report(), then wait with exited() until the watch has seen its
// end. The environment set in SetUp is how the report path and the chosen behaviour reach the
// game, which inherits it through the launch.
class EndToEnd : public LaunchFixture {
  protected:
    void SetUp() override {
        // Both addresses must be set before a test asks for services: the servers' origins are not
        // known until the fixture has built them.
        api_base = server.origin() + "/api";
        exchange_url = partner.exchange_url();
        // As in the launcher: a closed socket must not end the process.
        ::signal(SIGPIPE, SIG_IGN);
        ::setenv("TW_FAKE_GAME_REPORT", report_path().c_str(), 1);
        // The default is a game that ends at once with code 0. A test that needs another ending
        // calls act() again before it launches.
        act("exit:0");
    }
    void TearDown() override {
        ::unsetenv("TW_FAKE_GAME_REPORT");
        ::unsetenv("TW_FAKE_GAME_ACTION");
    }

    // A running game keeps the environment it was started with, so a change here affects games
    // started afterwards. The 1 lets a later call overwrite an earlier one.
    static void act(const char* action) { ::setenv("TW_FAKE_GAME_ACTION", action, 1); }
    // There is one report path per test. A test that launches several times removes the old report
    // first, or report() would find the earlier game's file at once.
    fs::path report_path() const { return dir.path() / "report.json"; }

    // What the fake game wrote about its start.
    Json report() {
        // launch() returns once the program is started, which can be before the game has written
        // anything, hence the wait. It is EXPECT and not ASSERT because gtest's ASSERT macros need
        // a function that returns void.
        EXPECT_TRUE(eventually([&] { return fs::exists(report_path()); }));
        return Json::parse(read_file(report_path()));
    }

    // The launch runs on the test's own thread. The services are requested anew for each call, so
    // a test can change a fixture setting such as lookup_timeout between two launches.
    Result<std::vector<std::string>> launch(const GameLaunchArgs& args) {
        return launch_game(services(http, starter), args);
    }

    // n counts the game-exited events of the test from 0. If none arrives in time, the expectation
    // fails and a null Json is returned, so the caller's comparison fails too instead of reading
    // an empty optional.
    Json exited(std::size_t n = 0) {
        auto payload = events.wait_for("game-exited", n);
        EXPECT_TRUE(payload);
        return payload.value_or(Json());
    }

    // Members are destroyed in reverse order, so the starter and the HTTP client go before the two
    // servers they talk to or serve.
    ScriptServer server;
    FakePartnerServer partner;
    CurlHttpClient http;
    // Wraps the fixture's POSIX starter, so processes really start here; the refusal tests wrap a
    // null one instead.
    CountingStarter starter{&posix};
};

// Turns a JSON array into plain strings, so that a mismatch prints as two lists. An element that
// is not a string throws, which gtest reports as a failure.
std::vector<std::string> strings(const Json& array) {
    std::vector<std::string> out;
    for (const Json& v : array) {
        out.push_back(v.get<std::string>());
    }
    return out;
}

// An empty array, not a default Json(), which is null and does not compare equal to [].
const Json kNone = Json::array();

TEST_F(EndToEnd, Cf1WithExactArgumentsEnvironmentAndDescriptors) {
    BuildFiles build = cf1_build();
    // This script holds the text --speech, the option that the expected command line below carries
    // with jaJP.
    build.add("tarnwick/app/cf174/launcher/friend.py", "opts = [\"--speech\"]\n");
    const fs::path folder = install_from(server, *this, "cf1", build);
    // Downloads carry no modes: the launch makes the checked program executable itself.
    ASSERT_EQ(::access((folder / "tarnwick/runtime/pythonw.exe").c_str(), X_OK), -1);

    // What the launcher's process has that a game must not get: a blocked signal, an ignored
    // one (SIGPIPE, above) and a descriptor without close-on-exec, as libcurl's sockets are.
    sigset_t blocked;
    // A sigset_t has no defined content until it is emptied, so this must come before the signal
    // is added.
    sigemptyset(&blocked);
    // A child inherits the signal mask of the thread that starts it, and exec keeps it. Without a
    // reset at the start, SIGUSR2 would appear in the report's blocked list.
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // Opened without O_CLOEXEC on purpose: it would survive exec and show up in the report as a
    // descriptor beyond 0, 1 and 2.
    const int leaky = ::open("/dev/null", O_RDONLY);

    // The extra arguments have an open quote, which refuses a launch of the partner game. For cf1
    // the launch must succeed and no part of them may reach the command line, so they are not even
    // parsed.
    const auto closed = launch(GameLaunchArgs{"cf1", kTicket, "-ignored \"open", "deDE", "jaJP"});
    ::close(leaky);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    ASSERT_TRUE(closed) << closed.error();
    // cf1 belongs to the family whose other programs are closed before the start. Nothing of the
    // kind runs here, so the list of closed names is empty.
    EXPECT_EQ(*closed, std::vector<std::string>{});

    const Json r = report();
    const std::string program = path_text(folder / "tarnwick/runtime/pythonw.exe");
    // The text language follows --locale and the speech language follows --speech, in that order,
    // after the fixed arguments.
    EXPECT_EQ(strings(r["argv"]),
              (std::vector<std::string>{program, "-B", "app/cf1_launcher.py", "--tarnwick",
                                        "--locale", "deDE", "--speech", "jaJP"}));
    // The script argument is relative: from this folder app/cf1_launcher.py is
    // tarnwick/app/cf1_launcher.py, the listed file. Another working directory would break the
    // start.
    EXPECT_EQ(r["cwd"], path_text(folder / "tarnwick"));
    const Json& env = r["environment"];
    EXPECT_EQ(env["TARNWICK_GAME"], "cf1");
    EXPECT_EQ(env["TARNWICK_TICKET"], kTicket);
    EXPECT_EQ(env["CF1_LAUNCHER_EXE"], path_text(folder / "tarnwick/CF1 Launcher.cmd"));
    // cf1 receives the ticket itself, so nothing is exchanged and the partner game's three
    // variables must be absent, not merely empty.
    for (const char* absent : {"BM_AUTH_TOKEN", "BM_REFRESH_TOKEN", "BM_PLAYER_TAG"}) {
        EXPECT_FALSE(env.contains(absent)) << absent;
    }
    // Neither the leaky descriptor, nor the launcher's sockets, nor the installed files it holds
    // open for the check may reach the game.
    EXPECT_EQ(r["fds"], (Json{0, 1, 2}));
    // Ignored signals stay ignored across exec, so the SIGPIPE setting from SetUp would show here
    // if the start did not restore it.
    EXPECT_EQ(r["signals"]["ignored"], kNone);
    EXPECT_EQ(r["signals"]["blocked"], kNone);
    EXPECT_NE(r["session"], ::getsid(0));  // a session of its own
    // The ticket went to the child alone, never into the launcher's environment.
    EXPECT_EQ(std::getenv("TARNWICK_TICKET"), nullptr);

    EXPECT_EQ(exited(), (Json{{"game", "cf1"}, {"code", 0}}));
    // The exit watch works beside the test, so the running count and the open files are polled
    // instead of being read once after the event.
    EXPECT_TRUE(eventually([&] { return games.running_count() == 0; }));
    EXPECT_TRUE(eventually([&] { return open_files_under(folder) == 0; }));
    // The build list was asked for with the session token and no channel.
    const auto asked = server.log_of("/api/games/cf1/builds/current");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/api/games/cf1/builds/current");
    EXPECT_EQ(asked[0].header("authorization"), "Bearer session-token");
}

TEST_F(EndToEnd, Cf1BetaWithoutLanguagesAndExitCode3) {
    const fs::path folder = install_from(server, *this, "cf1.beta", cf1_beta_build());
    act("exit:3");
    // Both languages are given, yet the expected command line has neither: for this game they are
    // dropped without a refusal. The last field is the release channel.
    const auto closed =
        launch(GameLaunchArgs{"cf1.beta", kTicket, std::nullopt, "deDE", "deDE", "test"});
    ASSERT_TRUE(closed) << closed.error();
    const Json r = report();
    EXPECT_EQ(strings(r["argv"]),
              (std::vector<std::string>{path_text(folder / "tarnwick/runtime/pythonw.exe"), "-B",
                                        "app/cf1beta_launcher.py"}));
    EXPECT_EQ(r["environment"]["TARNWICK_TICKET"], kTicket);
    EXPECT_FALSE(r["environment"].contains("CF1_LAUNCHER_EXE"));
    // The game's own exit code is passed on unchanged: exit:3 gives 3.
    EXPECT_EQ(exited(), (Json{{"game", "cf1.beta"}, {"code", 3}}));
    // The channel travels as a query parameter, and the log is looked up by the whole target
    // including it.
    EXPECT_EQ(server.log_of("/api/games/cf1.beta/builds/current?channel=test").size(), 1u);
}

TEST_F(EndToEnd, BrackenmoorWithPartnerTokensExtraArgumentsAndACrash) {
    const fs::path folder = install_from(server, *this, "brackenmoor", brackenmoor_build());
    // A token left from earlier. It is here so that the test can see the launch delete it after
    // the exchange.
    ASSERT_TRUE(credentials.set(std::string(KEYRING_SERVICE), std::string(BRACKENMOOR_TOKEN_USER),
                                "stored-partner-token"));
    partner.set_refresh_token("");
    act("segv");
    // The quotes group and are then removed: -a "b c" d becomes the three arguments -a, b c and d.
    const auto closed = launch(GameLaunchArgs{"brackenmoor", kTicket, "-a \"b c\" d", "deDE"});
    ASSERT_TRUE(closed) << closed.error();
    EXPECT_EQ(*closed, std::vector<std::string>{});

    const Json r = report();
    // The extra arguments come after the launch's own. The culture stays en although deDE was
    // passed as the text language.
    EXPECT_EQ(strings(r["argv"]), (std::vector<std::string>{path_text(folder / "Brackenmoor.exe"),
                                                            "-culture=en", "-a", "b c", "d"}));
    EXPECT_EQ(r["cwd"], path_text(folder));
    const Json& env = r["environment"];
    EXPECT_EQ(env["TARNWICK_GAME"], "brackenmoor");
    EXPECT_EQ(env["BM_AUTH_TOKEN"], FakePartnerServer::access_token_for(kTicket));
    EXPECT_FALSE(env.contains("BM_REFRESH_TOKEN"));  // an empty refresh token gives none
    EXPECT_EQ(env["BM_PLAYER_TAG"], "Wren#2207");
    // The ticket was spent in the exchange; the game gets the access token in its place.
    EXPECT_FALSE(env.contains("TARNWICK_TICKET"));
    EXPECT_EQ(r["fds"], (Json{0, 1, 2}));

    const auto sent = partner.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "{\"ticket\":\"" + kTicket + "\"}");
    EXPECT_EQ(sent[0].content_type, "application/json");
    // The launcher's session token must not go to the partner service: the ticket in the body is
    // the whole proof sent.
    EXPECT_EQ(sent[0].authorization, "");
    EXPECT_EQ(sent[0].user_agent, std::string(USER_AGENT));
    // The star opens the Result; what must be false is the optional inside it, meaning that no
    // token is stored. A failed read would be a different matter from an empty one.
    EXPECT_FALSE(
        *credentials.get(std::string(KEYRING_SERVICE), std::string(BRACKENMOOR_TOKEN_USER)));

    // A crash by SIGSEGV is reported the way Windows reports an access violation: 0xC0000005 read
    // as a signed 32-bit number, 3221225477 - 4294967296 = -1073741819.
    EXPECT_EQ(exited(), (Json{{"game", "brackenmoor"}, {"code", -1073741819}}));
}

TEST_F(EndToEnd, AKilledGameAndTheRunningBookkeeping) {
    install_from(server, *this, "brackenmoor", brackenmoor_build());
    // A Stage job for the same game, under a key of its own, does not refuse the launch. An
    // Install job does, as the refusal tests show.
    auto stage = games.begin_job("brackenmoor", GameAction::Install, "/x", "brackenmoor#stage",
                                 JobKind::Stage);
    ASSERT_TRUE(stage);
    // The game stays alive until it is killed below, so the state of a running game can be
    // examined without a race against its end.
    act("wait");
    ASSERT_TRUE(launch(GameLaunchArgs{"brackenmoor", kTicket}));
    // Waiting for the report proves that the game itself is up, and it brings the process id
    // needed for the kill.
    const Json r = report();
    EXPECT_EQ(games.running_count(), 1u);
    EXPECT_EQ(games.running(), std::vector<std::string>{"brackenmoor"});
    EXPECT_TRUE(stage->job.flag()->load());  // pre-release downloads pause while a game runs
    EXPECT_FALSE(games.any_starting());
    // A different pass with the right length of 22 characters, so the refusal comes from the
    // running game and not from the form of the pass.
    EXPECT_EQ(launch(GameLaunchArgs{"brackenmoor", "Tk3-pass_0123456789abd"}).error(),
              "This game is already running.");

    ::kill(r["pid"].get<pid_t>(), SIGKILL);
    // Death by SIGKILL is reported as plain 1, neither the signal number nor a shell's 137.
    EXPECT_EQ(exited(), (Json{{"game", "brackenmoor"}, {"code", 1}}));
    EXPECT_TRUE(eventually([&] { return games.running_count() == 0; }));
    EXPECT_TRUE(games.running().empty());
    EXPECT_TRUE(stage->job.flag()->load());  // the end of the game does not resume them
    // With the game ended, the guard permits a launch again, even though the stage job is still
    // open.
    EXPECT_TRUE(check_game(games, "brackenmoor", GameAction::Launch, std::nullopt));
}

TEST_F(EndToEnd, TheProgramStartedIsTheFileChecked) {
    // The list names the program in other letter case. Keys fold case, so a second file at
    // the profile's own spelling passes the folder scan; it must never be what runs.
    BuildFiles build;
    // The listed spelling is PythonW.exe, while the profile looks for pythonw.exe. The entry must
    // be found despite the letter case.
    build.add_program("tarnwick/runtime/PythonW.exe")
        .add("tarnwick/app/cf1beta_launcher.py", "print('beta')\n");
    const fs::path folder = install_from(server, *this, "cf1.beta", build);
    const fs::path marker = dir.path() / "unchecked-ran";
    // The decoy sits at the profile's spelling and would leave the marker if it ran.
    write_file(folder / "tarnwick/runtime/pythonw.exe",
               "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    // Executable, so that a launch picking the decoy would really run it; otherwise the missing
    // marker would prove nothing.
    fs::permissions(folder / "tarnwick/runtime/pythonw.exe", fs::perms::owner_all);

    ASSERT_TRUE(launch(GameLaunchArgs{"cf1.beta", kTicket}));
    EXPECT_EQ(report()["argv"][0], path_text(folder / "tarnwick/runtime/PythonW.exe"));
    // The marker is looked for after the game has ended, so that its absence is not just a matter
    // of looking too early.
    exited();
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(EndToEnd, ThePartnersShippingProgramWhenItIsListedAsItIs) {
    struct Case {
        std::string listed;
        std::string started;
    };
    const std::string shipping(SHIPPING_PROGRAM);
    std::string backslashed = shipping;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // The path listed with forward slashes starts the shipping program itself. The same path
    // listed with backslashes still passes the file check, but Brackenmoor.exe is started instead.
    const Case cases[] = {{shipping, shipping}, {backslashed, "Brackenmoor.exe"}};
    std::size_t n = 0;
    for (const Case& c : cases) {
        BuildFiles build = brackenmoor_build();
        build.add_program(shipping);
        install_from(server, *this, "brackenmoor", build);
        // The files on disk are the same in both cases; just the served list changes. This must
        // follow install_from, so that its reply replaces the one set up there.
        if (c.listed != shipping) {
            auto list = build.list();
            // The last entry is the shipping program, because it was added to the build last.
            list.back().path = c.listed;
            server.serve_bytes("/api/games/brackenmoor/builds/current", build_reply(list).dump());
        }
        fs::remove(report_path());
        // The fixed part has 21 characters and the digit makes the required 22, so this pattern
        // holds for up to ten cases.
        const std::string ticket = "Tk3-pass_0123456789ab" + std::to_string(n);
        const auto started = launch(GameLaunchArgs{"brackenmoor", ticket});
        ASSERT_TRUE(started) << started.error();
        EXPECT_EQ(report()["argv"][0], path_text(install_of("brackenmoor") / c.started))
            << c.listed;
        // Waits for this case's own exit event, 0 and then 1, before the next round installs the
        // game again.
        exited(n++);
    }
}

TEST_F(EndToEnd, TheWineRunnerStartsWindowsPrograms) {
    BuildFiles build = brackenmoor_build();
    // The length is given because the text contains zero bytes: without it the string would end
    // after three characters. The 24 are 6 header bytes and 18 of text, and must be changed along
    // with the literal.
    build.add("Brackenmoor.exe", std::string("MZ\x90\0\3\0 a Windows program", 24));
    const fs::path folder = install_from(server, *this, "brackenmoor", build);
    const fs::path runner = dir.path() / "tools" / "wine";
    // The runner is the fake game under the name wine, so the report shows what the runner was
    // given: its own path, the Windows program, then the game's arguments.
    write_file(runner, fake_game_bytes());
    fs::permissions(runner, fs::perms::owner_all);

    struct Case {
        std::map<std::string, std::string> env;
        fs::path prefix;
    };
    const fs::path own_prefix = roots.local_data.value() / "wine" / "brackenmoor";
    // Three ways to find the runner: a full path in TW_WINE, a search of PATH that passes over a
    // folder without it, and a bare name in TW_WINE looked up in PATH. The last also sets a
    // WINEPREFIX, which must win over the launcher's own.
    const Case cases[] = {
        {{{"TW_WINE", runner.string()}, {"PATH", "/usr/bin:/bin"}}, own_prefix},
        {{{"PATH", "/nowhere:" + runner.parent_path().string()}}, own_prefix},
        {{{"TW_WINE", "wine"},
          {"PATH", runner.parent_path().string()},
          {"WINEPREFIX", "/home/ada/.wine-games"}},
         "/home/ada/.wine-games"},
    };
    // Set before the first launch, because each round below waits for the folders collected after
    // its game ended.
    reports_on = true;
    std::size_t n = 0;
    for (const Case& c : cases) {
        {
            // The lock is needed because threads of the launch and the exit watch may read the
            // variables. Assigning the whole map also drops those of the previous case.
            std::lock_guard lock(env_mutex);
            env_vars = c.env;
        }
        fs::remove(report_path());
        const std::string ticket = "Tk3-pass_0123456789ab" + std::to_string(n);
        const auto started = launch(GameLaunchArgs{"brackenmoor", ticket});
        ASSERT_TRUE(started) << started.error();
        const Json r = report();
        EXPECT_EQ(strings(r["argv"]),
                  (std::vector<std::string>{path_text(runner),
                                            path_text(folder / "Brackenmoor.exe"), "-culture=en"}));
        EXPECT_EQ(r["cwd"], path_text(folder));
        EXPECT_EQ(r["environment"]["BM_AUTH_TOKEN"], FakePartnerServer::access_token_for(ticket));
        // A prefix is set for the game where the user named none. Its parent folder must exist by
        // then; the prefix itself is not demanded here.
        if (!c.env.contains("WINEPREFIX")) {
            EXPECT_EQ(r["environment"]["WINEPREFIX"], path_text(c.prefix));
            EXPECT_TRUE(fs::is_directory(c.prefix.parent_path()));
        }
        exited(n++);
        // n was already raised by exited(n++), so the first round waits for one collected entry,
        // the second for two.
        ASSERT_TRUE(eventually([&] { return collected_so_far().size() == n; }));
        // A Windows game writes its crash evidence into the prefix's own user folders.
        const auto handed = collected_so_far().back();
        // With the third case's prefix this is
        // /home/ada/.wine-games/drive_c/users/ada/AppData/Local, not the Linux user's own data
        // folder.
        EXPECT_EQ(handed.local, c.prefix / "drive_c/users/ada/AppData/Local");
        EXPECT_EQ(handed.documents, c.prefix / "drive_c/users/ada/Documents");
    }
    // The program a runner runs keeps its modes: it is not made executable.
    EXPECT_EQ(::access((folder / "Brackenmoor.exe").c_str(), X_OK), -1);
}

TEST_F(EndToEnd, AFileOpenForWritingElsewhereRefusesTheLaunch) {
    const fs::path folder = install_from(server, *this, "cf1", cf1_build());
    const fs::path written = folder / "tarnwick/app/common.py";
    // Nothing is written, so the content still matches the list: the refusal comes from the open
    // writer alone.
    const int writer = ::open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(launch(GameLaunchArgs{"cf1", kTicket}).error(),
              "could not open the game program " + path_text(written) +
                  ": Resource temporarily unavailable (os error 11)");
    ::close(writer);
    // The refusal must also let go of the files that were opened before the failing one.
    EXPECT_EQ(open_files_under(folder), 0);
    // Once the writer is closed the same launch succeeds, so the refusal left no mark that blocks
    // a second try.
    ASSERT_TRUE(launch(GameLaunchArgs{"cf1", kTicket}));
    exited();
}

TEST_F(EndToEnd, TheBuildLookupFollowsNoRedirectAndEndsOnItsTimeOut) {
    const fs::path folder = install_from(server, *this, "cf1", cf1_build());
    const std::string current = "/api/games/cf1/builds/current";
    // A valid list waits at the redirect's target, so following the redirect would make the launch
    // succeed and the test fail.
    server.serve_bytes("/elsewhere", build_reply(cf1_build().list()).dump());
    // A redirect's own body is what is read; the address it names is never asked.
    server.script(current, {Answer{.redirect = server.origin() + "/elsewhere"}});
    EXPECT_EQ(launch(GameLaunchArgs{"cf1", kTicket}).error(),
              "Could not read this game's file list. Try again.");
    EXPECT_TRUE(server.log_of("/elsewhere").empty());

    // A server that never answers, or stops in the body, ends the lookup and the starting mark.
    lookup_timeout = std::chrono::milliseconds(300);
    // Scripted answers are used up one per request: the first stays silent far beyond the 300 ms
    // limit, the second sends its head and then stalls. Once they are spent, the list served by
    // install_from answers again, which the final launch needs.
    server.script(current, {Answer{.delay = std::chrono::seconds(30)}, Answer{.stall_after = 10}});
    const auto silent = launch(GameLaunchArgs{"cf1", kTicket});
    ASSERT_FALSE(silent);
    EXPECT_TRUE(silent.error().starts_with("Could not reach Tarnwick: ")) << silent.error();
    EXPECT_NE(silent.error().find("timed out"), std::string::npos) << silent.error();
    // A mark left behind would refuse the next launch as already starting.
    EXPECT_FALSE(games.any_starting());
    // Time enough for the head to arrive on a loaded machine, so the limit strikes in the body.
    lookup_timeout = std::chrono::seconds(3);
    const auto stalled = launch(GameLaunchArgs{"cf1", kTicket});
    ASSERT_FALSE(stalled);
    // Past the reply's head, the library's text alone.
    EXPECT_FALSE(stalled.error().starts_with("Could not reach Tarnwick")) << stalled.error();
    EXPECT_NE(stalled.error().find("timed out"), std::string::npos) << stalled.error();
    EXPECT_FALSE(games.any_starting());
    EXPECT_EQ(open_files_under(folder), 0);

    lookup_timeout.reset();
    ASSERT_TRUE(launch(GameLaunchArgs{"cf1", kTicket}));
    exited();
}

// Holds every request until the test opens the gate.
class GatedHttp final : public HttpClient {
  public:
    // The inner client is held by reference and must outlive the gate.
    explicit GatedHttp(HttpClient& inner) : inner_(inner) {}
    // Both ways of sending pass the gate, so a launch is held whichever one its build lookup uses.
    // The lock is released before the inner client is called.
    Result<HttpResponse> send(const HttpRequest& request) override {
        wait();
        return inner_.send(request);
    }
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override {
        wait();
        return inner_.exchange(request);
    }
    // Tells the test that a request has arrived, which it polls from another thread than the one
    // that counts.
    bool waiting() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    // The gate does not close again: requests sent after this pass straight through.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // The wait gives up the mutex while it sleeps, so waiting() and open() can take it.
        // Testing open_ covers spurious wake-ups and a gate opened before the request came.
        cv_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    HttpClient& inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int waiting_ = 0;
    bool open_ = false;
};

TEST_F(EndToEnd, WhileALaunchChecksNothingMayReplaceTheGame) {
    install_from(server, *this, "cf1", cf1_build());
    GatedHttp gated(http);
    // Written by the launching thread and read after join(), which orders the two, so it needs no
    // lock.
    std::optional<Result<std::vector<std::string>>> outcome;
    std::thread launching([&] {
        outcome = launch_game(services(gated, starter), GameLaunchArgs{"cf1", kTicket});
    });
    // A request at the gate means that the launch has passed its first checks and is waiting for
    // the build list, the state in which the five operations below must be refused.
    ASSERT_TRUE(eventually([&] { return gated.waiting(); }));
    ASSERT_EQ(games.running_count(), 0u);  // held in its checks, nothing started yet
    // Each operation's own body meets the guard: nothing replaces, stages over, moves or
    // deletes a file the launch has checked and is about to start.
    const std::string close_first = "Close the game first.";
    const std::string folder = path_text(install_of("cf1"));
    ServedInstallServices served(server, *this);
    const InstallServices& ops = served.services;
    const auto list = cf1_build().list();
    EXPECT_EQ(install_game(ops, InstallRequest{.game = "cf1",
                                               .version = "b1",
                                               .base_url = server.origin(),
                                               .dir = folder,
                                               .files = list,
                                               .limit_kbps = std::nullopt})
                  .error(),
              close_first);
    EXPECT_EQ(stage_game(ops, StageRequest{"cf1", "b2", folder, list, list, std::nullopt}).error(),
              close_first);
    EXPECT_EQ(apply_staged(ops, ApplyRequest{"cf1", "b2", folder, list}).error(), close_first);
    EXPECT_EQ(plan_move(ops, MoveRequest{"cf1", "b1", server.origin(),
                                         path_text(dir.path() / "elsewhere"), list})
                  .error(),
              close_first);
    EXPECT_EQ(uninstall_game(ops, "cf1").error(), close_first);
    EXPECT_TRUE(fs::exists(install_of("cf1") / "tarnwick/runtime/pythonw.exe"));
    // The gate must open before the join, or the join would wait forever for a launch held at it.
    gated.open();
    launching.join();
    // Two layers: the optional says that the thread stored something, the Result that the launch
    // succeeded.
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error() : "no outcome");
    exited();
}

TEST_F(EndToEnd, ThroughTheBridgeCommand) {
    install_from(server, *this, "cf1", cf1_build());
    // Kept in a named variable so that the services live through the calls dispatched below, which
    // are answered later.
    const LaunchServices launch_services = services(http, starter);
    CommandTable table;
    add_launch_commands(table, launch_services);
    Dispatcher dispatcher(std::move(table), tasks);
    std::mutex mutex;
    std::vector<tw::Answer> answers;
    auto call = [&](Json args) {
        dispatcher.dispatch("game_launch", std::move(args), CallContext{"main"}, [&](tw::Answer a) {
            // Answers can arrive on another thread, so the vector is filled and counted under one
            // mutex.
            std::lock_guard lock(mutex);
            answers.push_back(std::move(a));
        });
    };
    call(Json{{"game", "cf1"}});  // the launch pass is required
    // A null extraArgs or channel counts as not given; the launch goes ahead without them.
    call(Json{{"game", "cf1"},
              {"ticket", kTicket},
              {"extraArgs", nullptr},
              {"textLang", "frFR"},
              {"channel", nullptr}});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 2;
    }));
    EXPECT_FALSE(answers[0]);
    ASSERT_TRUE(answers[1]) << answers[1].error();
    // The names of the closed programs cross the bridge as an array, which is empty and not null
    // when nothing was closed.
    EXPECT_EQ(*answers[1], Json::array());
    // Index 5 follows the program, -B, the script, --tarnwick and --locale, so it is the locale's
    // value.
    EXPECT_EQ(report()["argv"][5], "frFR");
    exited();
}

}  // namespace
}  // namespace tw::testing
