#pragma once
// The built page, compiled into the program: every file brotli-compressed under its exact path,
// and the SHA-256 hashes of its scripts for the content security policy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct EmbeddedAsset {
    std::string_view key;  // path from the page's root, beginning with "/"
    std::uint64_t offset;  // into the blob
    std::uint32_t compressed_size;
    std::uint32_t size;
};

class AssetStore {
  public:
    // The store generated from the built page at build time.
    static const AssetStore& embedded();

    AssetStore(std::span<const EmbeddedAsset> assets, std::span<const std::int32_t> slots,
               std::span<const std::uint8_t> blob, std::span<const std::string_view> script_hashes);

    // Exact key only; decompresses on every call; nothing for a key that is not stored.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

    // "'sha256-<base64>'" for every script file, in ascending text order.
    std::span<const std::string_view> script_hashes() const { return script_hashes_; }
    // Per-page hashes: the document has no inline script.
    std::span<const std::string_view> page_hashes(std::string_view /*key*/) const { return {}; }

    std::span<const EmbeddedAsset> assets() const { return assets_; }
    std::size_t compressed_bytes() const;
    std::size_t raw_bytes() const;

  private:
    const EmbeddedAsset* find(std::string_view key) const;

    std::span<const EmbeddedAsset> assets_;
    std::span<const std::int32_t> slots_;
    std::span<const std::uint8_t> blob_;
    std::span<const std::string_view> script_hashes_;
};

// FNV-1a over the key; the generator lays out the slots with the same function.
constexpr std::uint64_t asset_key_hash(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : key) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The Content-Type the shell sends for a stored file, from its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace tw
