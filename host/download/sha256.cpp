/*
 * Wraps an OpenSSL digest context as a running SHA-256 and compares digests as text. Construction
 * already resets the context, so bytes can be fed at once; after hex_digest, reset must come
 * before the next update.
 */
#include "download/sha256.hpp"

#include <openssl/evp.h>

#include <cstdint>

#include "common/hex.hpp"
#include "common/panic.hpp"

namespace tw {

struct Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    reset();
}
// Defined here because unique_ptr needs the complete State to destroy it. A moved-from hash holds
// no State, so it may only be destroyed or assigned to.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::reset() {
    // A failed allocation of the context shows up here as null, so it ends in the same panic as a
    // digest that cannot be started.
    if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
        panic("SHA-256 is not available");
    }
}

void Sha256::update(std::span<const char> bytes) {
    EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
    std::uint8_t digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx, digest, &length);
    return hex_lower(std::span<const std::uint8_t>(digest, length));
}

bool same_digest_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Folds ASCII letters only, whatever the locale: "AB12" equals "ab12".
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace tw
