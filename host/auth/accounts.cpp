#include "auth/accounts.hpp"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <utility>

#include "auth/authorize_address.hpp"
#include "auth/form_encoding.hpp"
#include "auth/refresh_token_store.hpp"
#include "auth/sign_in_pages.hpp"
#include "bm/partner_errors.hpp"

namespace tw {
namespace {

constexpr std::size_t VERIFIER_BYTES = 32;
constexpr std::size_t STATE_BYTES = 16;

Result<AccessGrant> from_token_result(TokenResult result) {
    if (!result) {
        return fail(std::move(result.error().text));
    }
    return std::move(*result);
}

// The address goes with the reason, so that a player whose desktop cannot start a browser can
// still open the sign-in page by hand.
std::string browser_failure(const std::string& why, const std::string& address) {
    return fmt::format("could not open the browser: {}. Open this address yourself: {}", why,
                       address);
}

using SignInDone = std::function<void(Result<AccessGrant>)>;

// The command's answer, given once: by the browser's failure or by the attempt's own end,
// whichever takes it first.
class SignInAnswer {
  public:
    explicit SignInAnswer(SignInDone done) : done_(std::move(done)) {}

    // Empty once it has been taken.
    SignInDone take() {
        std::lock_guard lock(mutex_);
        return std::exchange(done_, nullptr);
    }

  private:
    std::mutex mutex_;
    SignInDone done_;
};

}  // namespace

Accounts::Accounts(AccountsConfig config, AccountsServices services)
    : config_(std::move(config)), services_(std::move(services)) {}

Accounts::~Accounts() {
    end_lingering();
}

void Accounts::sign_in(std::function<void(Result<AccessGrant>)> done) {
    // A new attempt retires the address that an earlier browser failure handed out.
    end_lingering();
    auto listener = services_.network.listen();
    if (!listener) {
        return done(fail("loopback: " + listener.error()));
    }
    auto port = (*listener)->port();
    if (!port) {
        return done(fail(port.error()));
    }
    const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", *port);
    auto verifier = random_bytes(VERIFIER_BYTES, services_.random);
    if (!verifier) {
        return done(fail(verifier.error()));
    }
    const std::string challenge = code_challenge(*verifier);
    auto state = random_bytes(STATE_BYTES, services_.random);
    if (!state) {
        return done(fail(state.error()));
    }
    auto address =
        authorize_address(config_.endpoint.account_base, redirect_uri, *state, challenge);
    if (!address) {
        return done(fail(address.error()));
    }
    auto answer = std::make_shared<SignInAnswer>(std::move(done));
    auto stop = std::make_shared<RedirectStop>();
    // The command fails as soon as the browser does, whether its opener failed at once or only
    // later, but the listener stays until the time-out: the address named is a working one.
    auto browser_failed = [this, answer, stop, address = *address](std::string why) {
        if (auto failed = answer->take()) {
            linger(stop);
            failed(fail(browser_failure(why, address)));
        }
    };
    if (auto opened = services_.browser.open(*address, browser_failed); !opened) {
        browser_failed(opened.error());
    }
    serve_loopback_redirect(
        services_.tasks, std::move(*listener), *state, config_.loopback,
        [this, answer, redirect_uri,
         verifier = std::move(*verifier)](Result<AcceptedRedirect> redirect) {
            // Taken as the redirect comes, so that a browser failure told after it is no answer.
            auto answered = answer->take();
            if (!redirect) {
                if (answered) {
                    answered(fail(redirect.error()));
                }
                return;
            }
            // On the blocking pool, where the redirect was read: the exchange
            // is a bounded network call.
            Result<AccessGrant> grant = fail(std::string("Sign-in failed."));
            try {
                grant = finish_sign_in(*redirect, redirect_uri, verifier);
            } catch (const std::exception& failure) {
                grant = fail(std::string("Sign-in failed: ") + failure.what());
            }
            if (answered) {
                return answered(std::move(grant));
            }
            if (grant) {
                services_.signed_in_late();
            }
        },
        std::move(stop));
}

void Accounts::linger(std::shared_ptr<RedirectStop> stop) {
    std::lock_guard lock(lingering_mutex_);
    if (auto earlier = std::exchange(lingering_, std::move(stop))) {
        earlier->request("the sign-in was started again");
    }
}

void Accounts::end_lingering() {
    linger(nullptr);
}

Result<AccessGrant> Accounts::finish_sign_in(AcceptedRedirect& redirect,
                                             const std::string& redirect_uri,
                                             const std::string& verifier) {
    if (auto error = query_param(redirect.query, "error")) {
        const bool cancelled = *error == "access_denied";
        answer_redirect(redirect, cancelled ? SIGN_IN_CANCELLED_PAGE : SIGN_IN_FAILED_PAGE,
                        config_.loopback);
        return fail(cancelled ? std::string("Sign-in was cancelled.")
                              : fmt::format("Sign-in failed: {}", *error));
    }
    auto code = query_param(redirect.query, "code");
    if (!code) {
        answer_redirect(redirect, SIGN_IN_FAILED_PAGE, config_.loopback);
        return fail("Sign-in failed: no code returned.");
    }
    TokenResult tokens;
    {
        std::lock_guard lock(session_);
        tokens = request_tokens(services_.http, services_.credentials, config_.endpoint,
                                {{"grant_type", "authorization_code"},
                                 {"code", *code},
                                 {"redirect_uri", redirect_uri},
                                 {"client_id", std::string(CLIENT_ID)},
                                 {"code_verifier", verifier}});
    }
    // The tab says "signed in" only once the code has really been exchanged.
    answer_redirect(redirect, tokens ? SIGNED_IN_PAGE : SIGN_IN_FAILED_PAGE, config_.loopback);
    return from_token_result(std::move(tokens));
}

Result<AccessGrant> Accounts::refresh() {
    std::lock_guard lock(session_);
    auto token = load_refresh_token(services_.credentials);
    if (!token) {
        return fail("Not signed in.");
    }
    auto tokens = request_tokens(services_.http, services_.credentials, config_.endpoint,
                                 {{"grant_type", "refresh_token"},
                                  {"refresh_token", *token},
                                  {"client_id", std::string(CLIENT_ID)}});
    // Only a refusal of the token itself signs the user out; a start without network or a
    // server fault must keep the sign-in for the next try.
    if (!tokens && tokens.error().grant_refused) {
        delete_refresh_token(services_.credentials);
    }
    return from_token_result(std::move(tokens));
}

void Accounts::sign_out() {
    std::lock_guard lock(session_);
    if (auto token = load_refresh_token(services_.credentials)) {
        revoke_refresh_token(services_.http, config_.endpoint, *token);
    }
    delete_refresh_token(services_.credentials);
    forget_brackenmoor_token(services_.credentials);
    services_.clear_session_token();
}

bool Accounts::has_session() {
    return load_refresh_token(services_.credentials).has_value();
}

}  // namespace tw
