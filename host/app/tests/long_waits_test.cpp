// Waits that last as long as a person or a timer likes must never hold the threads that short
// commands need: with the report uploader running, a sign-in waiting for the browser and two
// folder pickers open, a refresh and a folder question still answer at once. The runner has the
// process's own pool sizes.
#include <gtest/gtest.h>

#include <future>

#include "auth/accounts.hpp"
#include "auth/auth_commands.hpp"
#include "auth/credential_names.hpp"
#include "command/dispatcher.hpp"
#include "games/games_commands.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/thread_pool_runner.hpp"
#include "reports/report_uploader.hpp"
#include "testing/fake_folder_dialog.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/fake_reveal.hpp"
#include "testing/memory_credential_store.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far longer than any answer takes on a loaded machine, far shorter than the waits it is beside.
constexpr auto kAtOnce = 20s;

// A browser the user never finishes signing in with: the redirect never comes.
class IdleBrowser final : public Browser {
  public:
    Status open(const std::string&, LateFailure) override {
        opened_.set_value();
        return {};
    }
    std::future<void> opened() { return opened_.get_future(); }

  private:
    std::promise<void> opened_;
};

struct PendingAnswer {
    std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    Responder responder() {
        return [p = promise](Answer a) { p->set_value(std::move(a)); };
    }
    bool answered_within(std::chrono::seconds wait) {
        return future.wait_for(wait) == std::future_status::ready;
    }
};

TEST(LongWaits, ShortCommandsStillAnswerAtOnce) {
    testing::TempDir dir;
    const fs::path top = dir.path();
    fs::create_directories(top / "home/me/Games");

    testing::FakeHttpClient http;
    http.set_handler([](const HttpRequest& request) -> Result<HttpResponse> {
        if (request.url.ends_with("/oauth/token")) {
            return testing::FakeHttpClient::reply(
                200, R"({"access_token":"a2","refresh_token":"r2","expires_in":60})");
        }
        return fail("unexpected request to " + request.url);
    });
    testing::MemoryCredentialStore credentials;
    ASSERT_TRUE(credentials.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "r1"));
    IdleBrowser browser;
    auto opened = browser.opened();
    PosixLoopbackNetwork network;

    Games games(top / "installs.json");
    FolderRoots roots;
    roots.root = top;
    roots.home = top / "home/me";
    roots.games_root = top / "home/me/Tarnwick Games";
    roots.local_games = top / "home/me/.local/share/Tarnwick Games";
    LinuxLinkTest links;
    LinuxFileOwners owners;
    testing::FakeDriveTypes drives;
    testing::FakeFreeSpace space{5'000'000'000};
    testing::RecordingLockdown lockdown;
    FolderServices folders{roots, links, owners, drives, space, lockdown};
    testing::FakeFolderDialog dialog;
    dialog.keep_open();
    testing::FakeReveal reveal;

    // Ended before the rest at the test's end, so nothing it still runs outlives what it uses.
    std::optional<ThreadPoolRunner> runner(std::in_place, PoolSizes{});
    ThreadPoolRunner& tasks = *runner;
    TokenEndpoint endpoint;
    endpoint.account_base = "https://accounts.invalid";
    Accounts accounts(AccountsConfig{endpoint, LoopbackTiming{}, LegacyFolders{}},
                      AccountsServices{http, credentials, browser, network, tasks});
    CommandTable table;
    register_auth_commands(table, accounts);
    add_games_commands(table, GamesServices{games, folders, dialog, reveal});
    Dispatcher dispatcher(std::move(table), tasks);
    const auto call = [&](std::string_view name, Json args = Json::object()) {
        PendingAnswer answer;
        dispatcher.dispatch(name, Payload(std::move(args)), CallContext{"main"},
                            answer.responder());
        return answer;
    };

    // The uploader waits out its first minute on a timer, then between passes for a wake.
    reports::start_report_uploader(
        tasks, [&http] { return std::shared_ptr<HttpClient>(&http, [](HttpClient*) {}); },
        [] { return false; }, [] { return std::optional<std::string>(); });
    PendingAnswer sign_in = call("auth_sign_in");
    ASSERT_EQ(opened.wait_for(kAtOnce), std::future_status::ready);
    PendingAnswer first_picker = call("pick_install_folder");
    PendingAnswer second_picker = call("pick_game_folder");
    ASSERT_EQ(dialog.open_count(), 2u);

    // More short calls than there are task threads, all at once.
    std::vector<PendingAnswer> refreshes;
    for (int i = 0; i < 6; ++i) {
        refreshes.push_back(call("auth_refresh"));
    }
    PendingAnswer info = call("folder_info", Json{{"dir", (top / "home/me/Games/cf1").string()}});
    for (auto& refresh : refreshes) {
        ASSERT_TRUE(refresh.answered_within(kAtOnce));
        const Answer grant = refresh.future.get();
        ASSERT_TRUE(grant) << grant.error();
        EXPECT_EQ((*grant)["access_token"], "a2");
    }
    ASSERT_TRUE(info.answered_within(kAtOnce));
    const Answer folder = info.future.get();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ((*folder)["error"], nullptr) << folder->dump();

    // The long waits are still open, and each answers once it ends.
    EXPECT_FALSE(sign_in.answered_within(0s));
    EXPECT_FALSE(first_picker.answered_within(0s));
    dialog.close_all();
    ASSERT_TRUE(first_picker.answered_within(kAtOnce));
    ASSERT_TRUE(second_picker.answered_within(kAtOnce));
    EXPECT_EQ(*first_picker.future.get(), Json(nullptr));
    runner.reset();
}

}  // namespace
}  // namespace tw
