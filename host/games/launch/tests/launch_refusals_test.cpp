// Every refusal of a launch, with what it leaves behind: the launch time, the starting mark,
// the running bookkeeping, open files and started processes.
#include <gtest/gtest.h>

#include <functional>

#include "auth/credential_names.hpp"
#include "common/utf8.hpp"
#include "reports/reports_state.hpp"
#include "support/launch_fixture.hpp"
#include "testing/fake_http_client.hpp"

namespace tw::testing {
namespace {

constexpr bool kTimeKept = true;  // refused in step 4 or later: the launch time was written
constexpr bool kTimeUntouched = false;

// One launch's surroundings with both games installed, canned replies in place of servers, and a
// starter that starts nothing. As built, a cf1 launch has nothing to refuse it before the start,
// so a case spoils one thing and sees that refusal.
struct World : LaunchWorld {
    World() {
        api_base = "https://games.test/api";
        exchange_url = "https://partner.test/auth/tarnwick/exchange";
        install("cf1", cf1_build());
        install("brackenmoor", brackenmoor_build());
        // The handler reads the two replies when a request comes, so a case can replace them after
        // construction. It holds this, so a World must stay where it was built.
        http.set_handler([this](const HttpRequest& request) -> Result<HttpResponse> {
            // Requests are told apart by address: the exchange gets the partner reply, anything
            // else the build list.
            if (request.url.starts_with(exchange_url)) {
                return partner;
            }
            return build;
        });
        // Present from the beginning, so that the test can tell whether a launch got as far as
        // deleting it.
        EXPECT_TRUE(credentials.set(std::string(KEYRING_SERVICE),
                                    std::string(BRACKENMOOR_TOKEN_USER), "old-partner-token"));
    }
    // Changes the list that is served and not the files on disk, so a case can make the two
    // disagree.
    void serve_list(const std::vector<ManifestFile>& files) {
        build = FakeHttpClient::reply(200, build_reply(files).dump());
    }

    FakeHttpClient http;
    // With no starter inside, a start is recorded and then fails, which is what the start failure
    // case relies on.
    CountingStarter starter{nullptr};
    // Keeps a job's pass alive for the length of the case; if it were dropped in prepare, the game
    // would no longer be busy.
    std::optional<GuardPass> held;
    // The default list is that of cf1, so a brackenmoor case has to serve its own first.
    Result<HttpResponse> build = FakeHttpClient::reply(200, build_reply(cf1_build().list()).dump());
    // A good exchange by default: a brackenmoor case that leaves it alone must be stopped by
    // something else.
    Result<HttpResponse> partner = FakeHttpClient::reply(
        200, R"({"accessToken":"a","refreshToken":"r","user":{"playerTag":"T#1"}})");
};

// "{install}" in a refusal stands for the row's own install folder.
struct Case {
    std::string name;
    GameLaunchArgs args;
    // Runs after the default lists are in place and before the launch, so whatever it sets wins.
    std::function<void(World&)> prepare;
    std::string refusal;
    bool time_kept;
};

GameLaunchArgs cf1(std::string ticket = kTicket) {
    return GameLaunchArgs{"cf1", std::move(ticket)};
}
GameLaunchArgs bm() {
    return GameLaunchArgs{"brackenmoor", kTicket};
}
auto nothing = [](World&) {};

// Takes the list by value, so the caller's is untouched and the order of the rest is kept. A path
// that is not in it changes nothing.
std::vector<ManifestFile> without(std::vector<ManifestFile> files, const std::string& path) {
    std::erase_if(files, [&](const ManifestFile& f) { return f.path == path; });
    return files;
}

auto partner_says(long status, std::string body) {
    // Status and body are captured by value, because the returned function runs later, in the
    // test's loop, when the arguments are gone.
    return [status, body](World& w) { w.partner = FakeHttpClient::reply(status, body); };
}

// A wrong digest and a wrong size give the same text, so both cases build it here.
std::string official(const std::string& path) {
    return path +
           " does not match this game's official files, so it was not started. Use Scan "
           "and Repair.";
}

TEST(LaunchRefusals, EachTextAndWhatItLeaves) {
    const std::string pass_wrong = "The launch pass looks wrong. Press Play again.";
    const std::string unreadable = "Could not read this game's file list. Try again.";
    const std::vector<Case> cases = {
        {"unknown id", GameLaunchArgs{"CF1", kTicket}, nothing,
         "This game cannot be started by this version of Tarnwick. Update the launcher.",
         kTimeUntouched},
        {"version line", GameLaunchArgs{"cf1.v12", kTicket}, nothing,
         "This version cannot be played yet: its game server is still to come. It installs and "
         "stays up to date.",
         kTimeUntouched},
        {"not installed", GameLaunchArgs{"cf1.beta", kTicket}, nothing,
         "This game is not installed on this PC.", kTimeUntouched},
        {"running", cf1(), [](World& w) { w.games.mark_running("cf1"); },
         "This game is already running.", kTimeUntouched},
        {"busy", cf1(),
         [](World& w) {
             // The pass is stored in the World so that the job is still open when the launch asks
             // the guard.
             w.held = *w.games.begin_job("cf1", GameAction::Install, "/x", "cf1", JobKind::Install);
         },
         "This game is busy (installing, updating or moving). Wait until that finishes.",
         kTimeUntouched},
        {"ticket of 21", cf1(kTicket.substr(1)), nothing, pass_wrong, kTimeKept},
        {"ticket of 23", cf1(kTicket + "x"), nothing, pass_wrong, kTimeKept},
        {"ticket with +", cf1("Tk3+pass_0123456789abc"), nothing, pass_wrong, kTimeKept},
        {"ticket with =", cf1("Tk3-pass_0123456789ab="), nothing, pass_wrong, kTimeKept},
        {"ticket with a letter outside ASCII", cf1("Tk3-pass_012345678\xc3\xa9"), nothing,
         pass_wrong, kTimeKept},
        {"partner game with an open quote", GameLaunchArgs{"brackenmoor", kTicket, "-a \"b"},
         nothing,
         "The additional command line arguments have an opening quote without a closing one.",
         kTimeKept},
        {"signed out", cf1(), [](World& w) { w.games.set_token(std::nullopt); }, "Not signed in.",
         kTimeKept},
        {"channel PRE",
         GameLaunchArgs{"cf1", kTicket, std::nullopt, std::nullopt, std::nullopt, "PRE"}, nothing,
         "Unknown release channel.", kTimeKept},
        {"server unreachable", cf1(),
         [](World& w) { w.build = fail("Could not connect to server"); },
         "Could not reach Tarnwick: Could not connect to server", kTimeKept},
        {"reply cut in its body", cf1(),
         [](World& w) { w.http.queue_body_failure("Transferred a partial file"); },
         "Transferred a partial file", kTimeKept},
        {"bare array", cf1(),
         [](World& w) {
             // Valid JSON with the right entries, but without the object around them, so it counts
             // as unreadable.
             w.build = FakeHttpClient::reply(200, build_reply(cf1_build().list())["files"].dump());
         },
         unreadable, kTimeKept},
        {"401 body", cf1(),
         [](World& w) { w.build = FakeHttpClient::reply(401, R"({"error":"unauthorized"})"); },
         unreadable, kTimeKept},
        {"no program entry", cf1(),
         [](World& w) {
             // The program stays on disk and is then an unlisted file too. The expected text names
             // the missing entry, so the list is examined before the folders are scanned.
             w.serve_list(without(cf1_build().list(), "tarnwick/runtime/pythonw.exe"));
         },
         "This game's file list has no tarnwick/runtime/pythonw.exe, so it was not started. "
         "Update or repair the game.",
         kTimeKept},
        {"no required launcher script", cf1(),
         [](World& w) {
             w.serve_list(without(cf1_build().list(), "tarnwick/app/cf1_launcher.py"));
         },
         "This game's file list has no tarnwick/app/cf1_launcher.py, so it was not started. "
         "Update or repair the game.",
         kTimeKept},
        {"three unlisted files", cf1(),
         [](World& w) {
             // Planted with zz.py first, yet the refusal names aa.py: the first path in sorted
             // order is shown and the others are counted, 3 - 1 = 2 more.
             for (const char* extra :
                  {"tarnwick/app/zz.py", "tarnwick/app/aa.py", "tarnwick/runtime/hook.dll"}) {
                 write_file(w.install_of("cf1") / extra, "planted");
             }
         },
         "tarnwick/app/aa.py is not one of this game's official files (and 2 more), so it was "
         "not started. Use Scan and Repair.",
         kTimeKept},
        {"digest mismatch", cf1(),
         [](World& w) { write_file(w.install_of("cf1") / "tarnwick/app/common.py", "x = 2\n"); },
         official("tarnwick/app/common.py"), kTimeKept},
        {"right digest, other size", cf1(),
         [](World& w) {
             auto files = cf1_build().list();
             // Index 3 must be tarnwick/app/common.py in the order of cf1_build(). The digest
             // stays right, so the size alone causes the refusal; reordering that build would
             // break the case.
             files[3].size += 1;
             w.serve_list(files);
         },
         official("tarnwick/app/common.py"), kTimeKept},
        {"listed file missing", cf1(),
         [](World& w) { fs::remove(w.install_of("cf1") / "Cairnfall/_live_/Cairnfall.exe"); },
         "Cairnfall/_live_/Cairnfall.exe was not found in {install}. Repair the game.", kTimeKept},
        // The step that refuses a checked folder with nothing listed in it cannot be reached
        // with the shipped profiles (their program and required files lie in those folders);
        // emptied on disk, the folder's first listed file is the one missing.
        {"checked folder emptied", cf1(),
         [](World& w) {
             // The folder is removed and made again empty, so it exists for the scan and the
             // refusal comes from the listed file that is missing.
             fs::remove_all(w.install_of("cf1") / "tarnwick/app");
             fs::create_directory(w.install_of("cf1") / "tarnwick/app");
         },
         "tarnwick/app/cf1_launcher.py was not found in {install}. Repair the game.", kTimeKept},
        {"partner rate limit", bm(),
         partner_says(429, R"({"error":"rate_limited","message":"Slow down."})"),
         "Too many tries. Wait a minute and press Play again.", kTimeKept},
        {"partner expired session", bm(), partner_says(401, R"({"error":"invalid_token"})"),
         "Your sign-in expired. Sign in to Tarnwick again.", kTimeKept},
        {"partner banned", bm(), partner_says(403, R"({"error":"banned","message":"x"})"),
         "This account is banned from Brackenmoor.", kTimeKept},
        {"partner code in capitals", bm(),
         partner_says(429, R"({"error":"RATE_LIMITED","message":"Slow down."})"), "Slow down.",
         kTimeKept},
        {"partner 429 without JSON", bm(), partner_says(429, "<html>busy</html>"),
         "Brackenmoor sign-in failed (429 Too Many Requests).", kTimeKept},
        {"partner reply without a token", bm(), partner_says(200, R"({"refreshToken":"tok-r"})"),
         "bad Brackenmoor reply: missing field `accessToken`", kTimeKept},
        {"partner reply with a token where the user goes", bm(),
         partner_says(200, R"({"accessToken":"tok-a","user":"tok-b"})"),
         "bad Brackenmoor reply: invalid type: a string, expected struct BmUser", kTimeKept},
        {"partner unreachable", bm(), [](World& w) { w.partner = fail("Connection refused"); },
         "Could not reach Brackenmoor: Connection refused", kTimeKept},
        {"a Windows program without a runner", bm(),
         [](World& w) {
             // The Windows program is both installed and listed, so the file check passes and the
             // missing runner is what refuses.
             BuildFiles windows = brackenmoor_build();
             windows.add("Brackenmoor.exe", "MZ\x90\x00 a Windows program");
             w.install("brackenmoor", windows);
             w.serve_list(windows.list());
             // The search path leads to no runner. The partner reply is a good one and the stored
             // token must survive, so the runner is looked for before the exchange.
             w.env_vars["PATH"] = (w.dir.path() / "empty").string();
         },
         std::string(kNoRunner), kTimeKept},
        {"start failure", bm(), nothing,
         "could not start the game ({install}/Brackenmoor.exe): no process is started in this "
         "test",
         kTimeKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so marks, jobs and changed files cannot leak into the next.
        World w;
        // This comes before prepare, so that a case may still serve a different list.
        if (c.args.game == "brackenmoor") {
            w.serve_list(brackenmoor_build().list());
        }
        c.prepare(w);
        // Taken after prepare, since the case of a running game marks it there; the launch itself
        // must leave the count as it was.
        const bool was_running = w.games.running_count() > 0;
        // The launch time is global and outlives the World, so without this reset an earlier
        // case's time would pass for this one's.
        reports::LAST_GAME_LAUNCH.store(0);

        const auto result = launch_game(w.services(w.http, w.starter), c.args);
        ASSERT_FALSE(result);
        std::string expected = c.refusal;
        if (const auto at = expected.find("{install}"); at != std::string::npos) {
            // 9 is the length of {install}. The folder depends on the World's own directory, so it
            // cannot be written in the table.
            expected.replace(at, 9, path_text(w.install_of(c.args.game)));
        }
        EXPECT_EQ(result.error(), expected);
        EXPECT_EQ(reports::LAST_GAME_LAUNCH.load() != 0, c.time_kept);
        EXPECT_FALSE(w.games.any_starting());
        EXPECT_EQ(w.games.running_count(), was_running ? 1u : 0u);
        // Holds for refusals in the middle of the file check too: files opened before the failing
        // one must be closed again.
        EXPECT_EQ(open_files_under(w.install_of(c.args.game)), 0);
        // Only the start's own failure comes after a start was tried and a good exchange.
        const bool tried_start = c.name == "start failure";
        // The starter records a start that fails, so one entry means that a start was tried and
        // zero that the refusal came earlier.
        EXPECT_EQ(w.starter.specs().size(), tried_start ? 1u : 0u);
        // The partner's stored token goes only after a good exchange.
        EXPECT_EQ(
            w.credentials.get(std::string(KEYRING_SERVICE), std::string(BRACKENMOOR_TOKEN_USER))
                ->has_value(),
            !tried_start);
        // Cases that stop before the exchange send nothing there and pass through. Where one is
        // sent, its body must hold the ticket and nothing more.
        for (const HttpRequest& sent : w.http.requests()) {
            if (sent.url.starts_with(w.exchange_url)) {
                EXPECT_EQ(sent.body, "{\"ticket\":\"" + kTicket + "\"}");
            }
        }
    }
}

TEST(LaunchRefusals, ASecondLaunchMeetsTheFirstOnesMark) {
    World w;
    // The mark lives as long as this variable, standing for a first launch that is still in its
    // checks.
    auto mark = w.games.begin_start("cf1");
    ASSERT_TRUE(mark);
    reports::LAST_GAME_LAUNCH.store(0);
    EXPECT_EQ(launch_game(w.services(w.http, w.starter), cf1()).error(),
              "This game is already starting.");
    // Refused before the launch time is written, so the first launch's time is not overwritten by
    // the second's.
    EXPECT_EQ(reports::LAST_GAME_LAUNCH.load(), 0u);
    EXPECT_TRUE(w.games.any_starting());  // the first launch's mark stays
    // The mark is tested before the build list is asked for, so a second press of Play costs no
    // request.
    EXPECT_TRUE(w.http.requests().empty());
}

}  // namespace
}  // namespace tw::testing
