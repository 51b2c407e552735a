// The auth commands as the bridge runs them. The stored-session question is the start's first
// call after the update check: the keyring's lookup is a message to another process and its
// wait must not hold the main thread, which also serves the page's files and draws the window.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "auth/accounts.hpp"
#include "auth/auth_commands.hpp"
#include "auth/credential_names.hpp"
#include "command/dispatcher.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/memory_credential_store.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

// Far longer than any answer takes on a loaded machine.
constexpr auto kAtOnce = 20s;

// A keyring whose reads wait until the test lets them through (or kAtOnce has passed, so a
// read on the calling thread ends the test with a failure rather than a hang).
class GatedCredentialStore final : public CredentialStore {
  public:
    Status set(std::string_view service, std::string_view user, std::string_view secret) override {
        return inner_.set(service, user, secret);
    }
    Result<std::optional<std::string>> get(std::string_view service,
                                           std::string_view user) override {
        std::unique_lock lock(mutex_);
        open_.wait_for(lock, kAtOnce, [this] { return let_through_; });
        return inner_.get(service, user);
    }
    Status remove(std::string_view service, std::string_view user) override {
        return inner_.remove(service, user);
    }
    void let_through() {
        std::lock_guard lock(mutex_);
        let_through_ = true;
        open_.notify_all();
    }

  private:
    testing::MemoryCredentialStore inner_;
    std::mutex mutex_;
    std::condition_variable open_;
    bool let_through_ = false;
};

class NoBrowser final : public Browser {
  public:
    Status open(const std::string&, LateFailure) override {
        return fail("no browser in this test");
    }
};

TEST(AuthCommands, TheStoredSessionQuestionWaitsForTheKeyringOffTheCallingThread) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a stored sign-in" : "none stored");
        testing::FakeHttpClient http;
        GatedCredentialStore credentials;
        if (stored) {
            ASSERT_TRUE(credentials.set(KEYRING_SERVICE, REFRESH_TOKEN_USER, "r1"));
        }
        NoBrowser browser;
        PosixLoopbackNetwork network;
        std::optional<ThreadPoolRunner> runner(std::in_place, PoolSizes{});
        Accounts accounts(AccountsConfig{},
                          AccountsServices{http, credentials, browser, network, *runner});
        CommandTable table;
        register_auth_commands(table, accounts);
        Dispatcher dispatcher(std::move(table), *runner);

        std::promise<Answer> answer;
        auto answered = answer.get_future();
        dispatcher.dispatch("auth_has_session", Payload(Json::object()), CallContext{"main"},
                            [&answer](Answer a) { answer.set_value(std::move(a)); });
        EXPECT_EQ(answered.wait_for(0s), std::future_status::timeout)
            << "the dispatch waited for the keyring";
        credentials.let_through();
        ASSERT_EQ(answered.wait_for(kAtOnce), std::future_status::ready);
        const Answer has = answered.get();
        ASSERT_TRUE(has) << has.error();
        EXPECT_EQ(*has, Json(stored));
        runner.reset();
    }
}

}  // namespace
}  // namespace tw
