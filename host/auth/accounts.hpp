#pragma once
// The account session of the launcher: browser sign-in, refresh, sign-out and whether a
// refresh token is stored. Sign-in's exchange, refresh and sign-out never overlap, so a refresh
// that ends after a sign-out cannot write its token back.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "auth/loopback_server.hpp"
#include "auth/pkce.hpp"
#include "auth/token_endpoint.hpp"
#include "bm/legacy_folders.hpp"
#include "platform/browser.hpp"
#include "platform/credential_store.hpp"
#include "platform/http_client.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/task_runner.hpp"

namespace tw {

struct AccountsConfig {
    TokenEndpoint endpoint;
    LoopbackTiming loopback;
    LegacyFolders legacy;  // where the old partner launcher left its files
};

struct AccountsServices {
    HttpClient& http;
    CredentialStore& credentials;
    Browser& browser;
    LoopbackNetwork& network;
    TaskRunner& tasks;  // the listener's looks run on its timers, the exchange on its pool
    RandomSource random = secure_random;
    // Forgets the access token that downloads and report uploads send, at sign-out.
    std::function<void()> clear_session_token = [] {};
    // Tells the page that an attempt whose command had already failed because no browser opened
    // went through after all, at the address that the failure named.
    std::function<void()> signed_in_late = [] {};
};

// The event that tells the main window of such a late sign-in; the refresh token is stored.
inline constexpr std::string_view SIGNED_IN_LATE_EVENT = "auth-signed-in-late";

class Accounts {
  public:
    Accounts(AccountsConfig config, AccountsServices services);
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // Opens the browser and answers through `done` once the redirect came and its code was
    // exchanged, or the attempt failed or timed out. Returns at once: the wait for the browser
    // holds no thread. `done` runs on a pool thread (or here, when the attempt fails at once).
    // When the browser does not open, `done` fails at once with the address, whose redirect is
    // still awaited until the time-out or the next sign_in; a sign-in there ends in
    // `signed_in_late`.
    void sign_in(std::function<void(Result<AccessGrant>)> done);
    Result<AccessGrant> refresh();
    void sign_out();
    bool has_session();

    const LegacyFolders& legacy_folders() const { return config_.legacy; }

  private:
    Result<AccessGrant> finish_sign_in(AcceptedRedirect& redirect, const std::string& redirect_uri,
                                       const std::string& verifier);

    // Keeps `stop` as the lingering wait, ending the one kept before.
    void linger(std::shared_ptr<RedirectStop> stop);
    void end_lingering();

    AccountsConfig config_;
    AccountsServices services_;
    std::mutex session_;  // held while tokens are exchanged, stored or deleted
    std::mutex lingering_mutex_;
    std::shared_ptr<RedirectStop> lingering_;  // the wait whose command failed without a browser
};

}  // namespace tw
