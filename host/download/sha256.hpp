#pragma once
// A running SHA-256 (OpenSSL EVP, so the processor's SHA instructions are used).
#include <memory>
#include <span>
#include <string>

namespace tw {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const char> bytes);
    // Lower-case hexadecimal digest; the hash cannot be fed afterwards.
    std::string hex_digest();
    void reset();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Equal length and equal bytes once A-Z are folded to a-z.
bool same_digest_text(std::string_view a, std::string_view b);

}  // namespace tw
