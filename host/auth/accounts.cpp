#include "auth/accounts.hpp"

#include <fmt/format.h>

#include <exception>
#include <memory>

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

}  // namespace

Accounts::Accounts(AccountsConfig config, AccountsServices services)
    : config_(std::move(config)), services_(std::move(services)) {}

void Accounts::sign_in(std::function<void(Result<AccessGrant>)> done) {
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
    // A browser that fails only after its opener had started ends the wait, unless the redirect
    // came first.
    auto stop = std::make_shared<RedirectStop>();
    auto failed_later = [stop, address = *address](std::string why) {
        stop->request(browser_failure(why, address));
    };
    if (auto opened = services_.browser.open(*address, failed_later); !opened) {
        return done(fail(browser_failure(opened.error(), *address)));
    }
    serve_loopback_redirect(
        services_.tasks, std::move(*listener), *state, config_.loopback,
        [this, redirect_uri, verifier = std::move(*verifier),
         done = std::move(done)](Result<AcceptedRedirect> redirect) {
            if (!redirect) {
                return done(fail(redirect.error()));
            }
            // On the blocking pool, where the redirect was read: the exchange
            // is a bounded network call.
            Result<AccessGrant> grant = fail(std::string("Sign-in failed."));
            try {
                grant = finish_sign_in(*redirect, redirect_uri, verifier);
            } catch (const std::exception& failure) {
                grant = fail(std::string("Sign-in failed: ") + failure.what());
            }
            done(std::move(grant));
        },
        std::move(stop));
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
