/*
 * Parses minisign keys and signatures and checks an update package against them. Both inputs are
 * base64 around a text block, which is split into lines whose payload is base64 again.
 * Verification goes from cheap to costly: layout, algorithm, key id, package signature, then the
 * global signature over the trusted comment. The version inside that comment is read only after
 * the global signature holds, because until then the text is unproven. Each failure returns its
 * own message, so the order of checks also decides which one the user sees.
 */
#include "platform/minisign.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/base64.hpp"

namespace tw {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kVersionField = "version:";
// Algorithm tag, key id, then the Ed25519 public key: 42 bytes. A signature line has the same
// first two parts, so its own 64 bytes also start at offset 10.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
constexpr std::size_t kGlobalBytes = 64;

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The lines of a decoded block; a final line end is allowed, and so is "\r" before each.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Bad base64 and a wrong length both give nothing; the fixed offsets callers copy from rely on the
// exact size.
std::optional<std::string> decode_exact(std::string_view text, std::size_t size) {
    auto bytes = base64_decode(text);
    if (!bytes || bytes->size() != size) {
        return std::nullopt;
    }
    return bytes;
}

// Reads 64 bytes at `signature`, so the caller must have checked the length. A key or context
// OpenSSL cannot set up counts as not verified.
bool ed25519_verifies(const MinisignKey& key, std::span<const std::uint8_t> message,
                      const std::uint8_t* signature) {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, key.public_key.data(), key.public_key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest for it.
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // OpenSSL may return 0 or a negative value on failure, so only 1 counts as verified.
    return EVP_DigestVerify(ctx.get(), signature, kGlobalBytes, message.data(), message.size()) ==
           1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_blake2b512(),
                   nullptr) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every tab-separated "version:" field must name the record's version, and there must be one.
Status check_version_field(std::string_view trusted, std::string_view version) {
    bool named = false;
    while (true) {
        const auto tab = trusted.find('\t');
        const std::string_view field = trusted.substr(0, tab);
        if (field.starts_with(kVersionField)) {
            const std::string_view signed_version = field.substr(kVersionField.size());
            if (signed_version != version) {
                return fail(fmt::format("the update signature is for version {}, not {}",
                                        signed_version, version));
            }
            named = true;
        }
        if (tab == std::string_view::npos) {
            break;
        }
        trusted.remove_prefix(tab + 1);
    }
    if (!named) {
        return fail("the update signature's trusted comment names no version");
    }
    return {};
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
    // Stored little-endian; minisign prints it as one number, so an id with a high byte of zero
    // has fewer digits, and the texts must match what a person sees minisign print.
    std::uint64_t id = 0;
    // Walks from the last byte, the most significant: an id of 01 02 followed by six zero bytes
    // becomes 0x201 and prints as "201".
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
        id = (id << 8) | *it;
    }
    return fmt::format("{:X}", id);
}

Result<MinisignKey> read_minisign_key(std::string_view base64_block) {
    const auto unreadable = [](std::string_view why) {
        return fail(fmt::format("the update key does not read: {}", why));
    };
    const auto block = base64_decode(base64_block);
    if (!block) {
        return unreadable("not base64");
    }
    // The lines are views into `block`, so it has to stay alive while they are used.
    const auto lines = lines_of(*block);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return unreadable("not a comment line and a key line");
    }
    const auto key = decode_exact(lines[1], kKeyBytes);
    if (!key) {
        return unreadable("the key line is not a minisign key");
    }
    if (key->compare(0, 2, "Ed") != 0) {
        return unreadable("not an Ed25519 key");
    }
    MinisignKey out;
    // Bytes 2 to 9 are the key id and 10 to 41 the public key; decode_exact has already ensured
    // all 42 are there.
    std::memcpy(out.key_id.data(), key->data() + 2, out.key_id.size());
    std::memcpy(out.public_key.data(), key->data() + 10, out.public_key.size());
    return out;
}

Status verify_minisign(std::span<const std::uint8_t> message, std::string_view base64_signature,
                       const MinisignKey& key, std::string_view version) {
    const auto unreadable = [](std::string_view why) {
        return fail(fmt::format("the update signature does not read: {}", why));
    };
    const auto file = base64_decode(base64_signature);
    if (!file) {
        return unreadable("not base64");
    }
    const auto lines = lines_of(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return unreadable("not the four lines of a minisign signature");
    }
    const auto signature = decode_exact(lines[1], kSignatureBytes);
    const auto global = decode_exact(lines[3], kGlobalBytes);
    if (!signature || !global) {
        return unreadable("a signature line has the wrong length");
    }
    const std::string_view algorithm(signature->data(), 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        return unreadable("an unknown signature algorithm");
    }
    std::array<std::uint8_t, 8> key_id{};
    std::memcpy(key_id.data(), signature->data() + 2, key_id.size());
    // Compared before any signature check, so a package signed with another key is reported as
    // that rather than as a damaged package. The id only selects the message; the proof comes from
    // the signatures below.
    if (key_id != key.key_id) {
        return fail(fmt::format("the update signature is by key {}, not by the update key {}",
                                key_id_text(key_id), key_id_text(key.key_id)));
    }
    const auto* sig = reinterpret_cast<const std::uint8_t*>(signature->data() + 10);
    bool package_verifies = false;
    if (algorithm == "ED") {
        // The 64-byte digest takes the package's place as the signed message; if hashing fails,
        // the package counts as not verified.
        const auto digest = blake2b512(message);
        package_verifies = digest && ed25519_verifies(key, *digest, sig);
    } else {
        package_verifies = ed25519_verifies(key, message, sig);
    }
    if (!package_verifies) {
        return fail("the update package does not match its signature");
    }
    const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
    // Rebuilds what the global signature covers: the 64 signature bytes without tag and key id,
    // then the trusted comment without its prefix or line end. A 30-byte comment makes 94 bytes.
    std::string covered(signature->data() + 10, 64);
    covered += trusted;
    if (!ed25519_verifies(key, bytes_of(covered),
                          reinterpret_cast<const std::uint8_t*>(global->data()))) {
        return fail("the update signature's trusted comment does not match its signature");
    }
    return check_version_field(trusted, version);
}

}  // namespace tw
