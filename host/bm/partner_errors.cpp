/*
 * Turns the partner's refusal codes into sentences for users through a small fixed table, and
 * separately removes the stored partner token.
 */
#include "bm/partner_errors.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "auth/credential_names.hpp"

namespace tw {

std::string brackenmoor_error_message(const std::optional<std::string>& code,
                                      std::string fallback) {
    // The count must match the entries: a spare slot would be a pair of empty texts, which an
    // empty code would match.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTexts = {{
        {"banned", "This account is banned from Brackenmoor."},
        {"deny_logon", "This account cannot sign in to Brackenmoor right now."},
        {"rate_limited", "Too many tries. Wait a minute and press Play again."},
        {"invalid_ticket", "The launch pass was not accepted. Press Play again."},
        {"invalid_token", "Your sign-in expired. Sign in to Tarnwick again."},
        {"session_revoked", "Your sign-in expired. Sign in to Tarnwick again."},
        {"account_not_linked",
         "Your Brackenmoor account is not linked to Tarnwick yet. Try again later or contact "
         "support."},
    }};
    if (!code) {
        return fallback;
    }
    // "banned" finds its sentence, while "Banned" or an empty code runs through the table to the
    // fallback.
    for (const auto& [known, text] : kTexts) {
        if (*code == known) {
            return std::string(text);
        }
    }
    return fallback;
}

void forget_brackenmoor_token(CredentialStore& store) {
    (void)store.remove(KEYRING_SERVICE, BRACKENMOOR_TOKEN_USER);
}

}  // namespace tw
