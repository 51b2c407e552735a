// Long runs never hold the threads short commands need: with the report uploader running and
// three installs stalled mid-download, a refresh of the sign-in still answers at once. The
// runner has the process's own pool sizes.
#include <gtest/gtest.h>

#include "auth/accounts.hpp"
#include "auth/auth_commands.hpp"
#include "auth/credential_names.hpp"
#include "command/dispatcher.hpp"
#include "download/file_url.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "reports/report_uploader.hpp"
#include "support/install_fixture.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/memory_credential_store.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

// An upper bound for slow machines, not an expected time; a refresh left waiting for a thread runs
// into it.
constexpr auto kAtOnce = 20s;

// Accounts needs a browser to be built; this one reports success and opens nothing.
class NoBrowser final : public Browser {
  public:
    Status open(const std::string&, LateFailure) override { return {}; }
};

TEST(BusyRuns, ARefreshStartsAtOnceBesideThreeStalledInstalls) {
    TempDir dir;
    const fs::path top = dir.path();
    Games games(top / "installs.json");
    const FolderRoots roots = tree_roots(top);
    LinuxLinkTest links;
    LinuxFileOwners owners;
    FakeDriveTypes drives;
    FakeFreeSpace space{5'000'000'000};
    RecordingLockdown lockdown;
    FolderServices folders{roots, links, owners, drives, space, lockdown};
    ScriptServer server;
    EventLog events;

    FakeHttpClient http;
    // Only the token request gets a reply. Any other fails with its URL, so a stray request is
    // named in the error.
    http.set_handler([](const HttpRequest& request) -> Result<HttpResponse> {
        if (request.url.ends_with("/oauth/token")) {
            return FakeHttpClient::reply(
                200, R"({"access_token":"a2","refresh_token":"r2","expires_in":60})");
        }
        return fail("unexpected request to " + request.url);
    });
    MemoryCredentialStore credentials;
    ASSERT_TRUE(credentials.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "r1"));
    NoBrowser browser;
    PosixLoopbackNetwork network;

    // Held in an optional so the test can end the pool itself, before the objects declared after
    // it are gone.
    std::optional<ThreadPoolRunner> runner(std::in_place, 4, 4);
    ThreadPoolRunner& tasks = *runner;
    TokenEndpoint endpoint;
    endpoint.account_base = "https://accounts.invalid";
    Accounts accounts(AccountsConfig{endpoint, LoopbackTiming{}, LegacyFolders{}},
                      AccountsServices{http, credentials, browser, network, tasks});
    CommandTable table;
    register_auth_commands(table, accounts);
    InstallServices services{games, folders, tasks, events, server.origin(), nullptr};
    services.token_policy = TokenPolicy{server.origin(), true};
    add_install_commands(table, services);
    Dispatcher dispatcher(std::move(table), tasks);
    const auto call = [&](std::string_view name, Json args = Json::object()) {
        // The promise is shared because the reply may come after this lambda has returned; the
        // callback keeps it alive until then.
        auto promise = std::make_shared<std::promise<tw::Answer>>();
        auto future = promise->get_future();
        dispatcher.dispatch(name, Payload(std::move(args)), CallContext{"main"},
                            [promise](tw::Answer a) { promise->set_value(std::move(a)); });
        return future;
    };

    // The client lives on the test's stack, so the shared pointer gets a deleter that does
    // nothing.
    reports::start_report_uploader(
        tasks, [&http] { return std::shared_ptr<HttpClient>(&http, [](HttpClient*) {}); },
        [] { return false; }, [] { return std::optional<std::string>(); });

    // Three installs whose server stops sending part-way.
    std::vector<std::future<tw::Answer>> installs;
    // Three ids, each with its own folder below, so the runs share neither a game id nor an
    // install folder.
    const std::vector<std::string> ids = {"cf1", "cf1.beta", "brackenmoor"};
    for (const auto& id : ids) {
        const std::string bytes = content_of(id.size(), 4 * 1024 * 1024);
        const std::string path = "data/big.pak";
        server.serve(file_url("", base_game_id(id), "b1", path),
                     ServedFile{bytes.size(), 0, "e", std::make_shared<const std::string>(bytes)});
        // The server stops after 1000 of 4,194,304 bytes, so no install can complete and each
        // stays in its download.
        server.script(file_url("", base_game_id(id), "b1", path), {Answer{.stall_after = 1000}});
        const ManifestFile file{path, bytes.size(), sha256_hex(bytes)};
        installs.push_back(call("game_install", Json{{"game", id},
                                                     {"version", "b1"},
                                                     {"baseUrl", server.origin()},
                                                     {"dir", (top / "home/me/Games" / id).string()},
                                                     {"files", to_json_list({file})}}));
    }
    // Waits up to 4000 times 5 ms, about 20 seconds, for three requests to reach the server.
    // Without this the refreshes could run before the installs hold any thread, and the test would
    // prove nothing.
    for (int i = 0; i < 4000 && server.log().size() < 3; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(server.log().size(), 3u);

    std::vector<std::future<tw::Answer>> refreshes;
    // All six are sent before the first is awaited, so they compete for threads with each other as
    // well as with the installs.
    for (int i = 0; i < 6; ++i) {
        refreshes.push_back(call("auth_refresh"));
    }
    for (auto& refresh : refreshes) {
        // Waiting with a limit before get() turns a starved refresh into a failure instead of a
        // hang.
        ASSERT_EQ(refresh.wait_for(kAtOnce), std::future_status::ready);
        const tw::Answer grant = refresh.get();
        ASSERT_TRUE(grant) << grant.error();
        EXPECT_EQ((*grant)["access_token"], "a2");
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A wait of zero only asks whether the answer is there. It must not be: the refreshes have
        // to be answered while the installs still run, not because one ended and freed its thread.
        // The pause comes after the check for that reason.
        EXPECT_NE(installs[i].wait_for(0s), std::future_status::ready) << ids[i];
        games.pause_job(ids[i]);
    }
    // The stalled installs end only through the pause, and their answers are collected while the
    // server and the pool still exist.
    for (auto& install : installs) {
        ASSERT_EQ(install.wait_for(kAtOnce), std::future_status::ready);
        EXPECT_EQ(install.get().error(), "paused");
    }
    // Ends the pool while the accounts and the dispatcher still exist. Left to the end of the
    // scope, they would be destroyed first, being declared later, and a task still running could
    // use them after that.
    runner.reset();
}

}  // namespace
}  // namespace tw::testing
