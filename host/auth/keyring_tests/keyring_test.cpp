// The refresh token in a real Secret Service keyring. The test program runs itself again inside
// a private session bus with an unlocked keyring daemon and a temporary home, so it needs neither
// a desktop session nor the user's own keyring; the keyring part runs in a second process to show
// that the sign-in survives a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "auth/accounts.hpp"
#include "auth/credential_names.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/linux/secret_credential_store.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/await_sign_in.hpp"
#include "testing/fake_account_server.hpp"
#include "testing/scripted_browser.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// Set once by main before anything reads it; both the restart inside the private session and the
// second process of the test start this path.
std::string self_path;

// Accounts can be neither copied nor moved, so it has to be built in the return statement,
// directly in the caller's variable. It keeps references to the services, which the caller must
// therefore declare before it and keep alive longer. Loopback timing keeps its defaults.
Accounts make_accounts(const std::string& base, const std::string& ca, HttpClient& http,
                       CredentialStore& store, Browser& browser, LoopbackNetwork& network,
                       TaskRunner& tasks) {
    AccountsConfig config;
    config.endpoint.account_base = base;
    config.endpoint.user_agent = "TarnwickLauncher/0.3.27";
    config.endpoint.ca_file = ca;
    return Accounts(std::move(config), AccountsServices{http, store, browser, network, tasks});
}

// Reads the entry through a store of its own, apart from the Accounts under test. A missing entry
// gives nullopt quietly, while a failed lookup also fails the test, so a broken keyring cannot
// pass for a removed token.
std::optional<std::string> keyring(const std::string_view user) {
    SecretCredentialStore store;
    auto value = store.get(KEYRING_SERVICE, user);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : std::nullopt;
}

// Signs in here, lets a second process refresh and sign out, then checks the keyring and the
// account server from here. The fake server lives in this process for the whole test, so it sees
// the requests of both.
TEST(Keyring, SignInSurvivesANewProcessAndSignOutRemovesBothEntries) {
    testing::TempDir temp;
    auto certs = testing::make_test_certificates(temp.path(), "keyring");
    testing::FakeAccountServer server(&certs);
    CurlHttpClient http;
    SecretCredentialStore store;
    testing::ScriptedBrowser browser(certs.ca_cert.string());
    PosixLoopbackNetwork network;
    ThreadPoolRunner runner(1, 1);
    {
        // The block ends the first Accounts before the second process starts, so only the keyring
        // carries the session over.
        Accounts accounts = make_accounts(server.base(), certs.ca_cert.string(), http, store,
                                          browser, network, runner);
        auto grant = testing::await_sign_in(accounts);
        browser.wait();
        ASSERT_TRUE(grant) << grant.error();
        // The answer meant for the page must not mention the refresh token, not even under a key
        // that contains the word.
        EXPECT_EQ(access_grant_json(*grant).dump().find("refresh"), std::string::npos);
    }
    const auto first = server.issued_refresh_tokens().at(0);
    EXPECT_EQ(keyring(REFRESH_TOKEN_USER), first);
    // The launcher never writes this entry, so the test plants it to give sign-out something to
    // remove.
    ASSERT_TRUE(store.set(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER, "partner"));

    // The child inherits this session's environment, including the bus address and
    // TW_KEYRING_SESSION, so its main goes straight to the tests and reaches the same keyring. The
    // filter keeps it from running this test again, which would start yet another process.
    const std::string command = "TW_KEYRING_BASE='" + server.base() + "' TW_KEYRING_CA='" +
                                certs.ca_cert.string() + "' '" + self_path +
                                "' --gtest_filter=KeyringNextStart.*";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the second process failed";

    const auto issued = server.issued_refresh_tokens();
    // One token comes from the exchange of the sign-in code and one from the child's refresh; a
    // third would mean an extra refresh.
    ASSERT_EQ(issued.size(), 2u) << "the second process refreshed once";
    EXPECT_FALSE(server.refresh_token_live(first));
    EXPECT_FALSE(server.refresh_token_live(issued[1])) << "sign-out revoked the rotated token";
    // Compares the whole body, so the order of the two pairs counts, and the token must be the
    // rotated one and not the first.
    EXPECT_EQ(server.requests("/oauth/revoke").at(0).body,
              "token=" + issued[1] + "&client_id=launcher");
    EXPECT_FALSE(keyring(REFRESH_TOKEN_USER));
    EXPECT_FALSE(keyring(BRACKENMOOR_TOKEN_USER));
}

// Runs only as the second process of the test above.
TEST(KeyringNextStart, HasSessionRefreshesAndSignsOut) {
    const char* base = std::getenv("TW_KEYRING_BASE");
    const char* ca = std::getenv("TW_KEYRING_CA");
    // In a plain run of all the tests the two variables are unset and the test skips itself; it
    // needs the server and the stored token of the first process.
    if (base == nullptr || ca == nullptr) {
        GTEST_SKIP() << "part of Keyring.SignInSurvivesANewProcessAndSignOutRemovesBothEntries";
    }
    CurlHttpClient http;
    SecretCredentialStore store;
    testing::ScriptedBrowser browser;
    PosixLoopbackNetwork network;
    ThreadPoolRunner runner(1, 1);
    Accounts accounts = make_accounts(base, ca, http, store, browser, network, runner);
    // Asked before the refresh, this can only be answered from the entry that the other process
    // stored.
    ASSERT_TRUE(accounts.has_session());
    const auto before = keyring(REFRESH_TOKEN_USER);
    auto grant = accounts.refresh();
    ASSERT_TRUE(grant) << grant.error();
    const auto after = keyring(REFRESH_TOKEN_USER);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before) << "the refresh token rotated";
    accounts.sign_out();
    EXPECT_FALSE(accounts.has_session());
}

// Outside the private session: a temporary home and XDG folders, no display, a new bus with an
// unlocked keyring daemon, then this program again.
int run_inside_keyring_session(int argc, char** argv) {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tw-keyring-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::filesystem::path home(pattern);
    for (const char* sub : {"data", "config", "cache", "run"}) {
        std::filesystem::create_directories(home / sub);
    }
    // A runtime folder is expected to be accessible to its owner alone.
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("TW_KEYRING_SESSION", "1", 1);
    // The daemon reads the password from standard input and unlocks the keyring in the empty
    // temporary home with it. The exec replaces the shell with the test program, so its exit
    // status comes back through dbus-run-session.
    std::string command =
        "dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock "
        "--components=secrets >/dev/null && exec \"$0\" \"$@\"'";
    // Starts at 0 because the first word after the script becomes "$0", the program to run, and
    // the others become "$@".
    for (int i = 0; i < argc; ++i) {
        command += " '" + std::string(argv[i]) + "'";
    }
    const int status = std::system(command.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // A run that was ended by a signal has no exit status and counts as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace
}  // namespace tw

// Runs in up to three processes: the first has no TW_KEYRING_SESSION and only sets up the private
// session, the second runs the tests there, and the third is the one that the keyring test starts.
int main(int argc, char** argv) {
    tw::self_path = std::filesystem::canonical("/proc/self/exe").string();
    if (std::getenv("TW_KEYRING_SESSION") == nullptr) {
        // The absolute path lets the inner shell find the program whatever the first word of the
        // command line was. This happens before InitGoogleTest, which removes the flags it knows,
        // so a filter given by the user still reaches the inner run.
        argv[0] = tw::self_path.data();
        return tw::run_inside_keyring_session(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
