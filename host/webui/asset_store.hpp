#pragma once
// The built page, compiled into the program: every file under its exact path, brotli-compressed
// unless compression would save next to nothing (fonts, pictures), and the SHA-256 hashes of its
// scripts for the content security policy.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct EmbeddedAsset {
    std::string_view key;           // path from the page's root, beginning with "/"
    std::uint64_t offset;           // into the blob
    std::uint32_t compressed_size;  // its bytes in the blob
    std::uint32_t size;
    bool brotli = true;  // false: the blob holds the file as it is
};

class AssetStore {
  public:
    // The store generated from the built page at build time.
    static const AssetStore& embedded();

    AssetStore(std::span<const EmbeddedAsset> assets, std::span<const std::int32_t> slots,
               std::span<const std::uint8_t> blob, std::span<const std::string_view> script_hashes);
    ~AssetStore();
    AssetStore(const AssetStore&) = delete;
    AssetStore& operator=(const AssetStore&) = delete;

    // Exact key only; nothing for a key that is not stored. A file is decompressed once, on its
    // first use or by warm(), from any thread; its bytes stay in place for the life of the store.
    std::optional<std::span<const std::uint8_t>> file(std::string_view key) const;
    // A copy of file(key).
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
    // Decompresses every file not yet in place, those a page loads first (documents, scripts,
    // styles) before the rest, so a page's first requests find their bytes ready.
    void warm() const;
    // Decompresses the file again on every call, keeping nothing: what a first use costs.
    std::optional<std::vector<std::uint8_t>> decompress(std::string_view key) const;

    // "'sha256-<base64>'" for every script file, in ascending text order.
    std::span<const std::string_view> script_hashes() const { return script_hashes_; }
    // Per-page hashes: the document has no inline script.
    std::span<const std::string_view> page_hashes(std::string_view /*key*/) const { return {}; }

    std::span<const EmbeddedAsset> assets() const { return assets_; }
    std::size_t compressed_bytes() const;
    std::size_t raw_bytes() const;

  private:
    struct Decoded;

    const EmbeddedAsset* find(std::string_view key) const;
    std::span<const std::uint8_t> decoded(const EmbeddedAsset& asset) const;
    std::vector<std::uint8_t> decode(const EmbeddedAsset& asset) const;

    std::span<const EmbeddedAsset> assets_;
    std::span<const std::int32_t> slots_;
    std::span<const std::uint8_t> blob_;
    std::span<const std::string_view> script_hashes_;
    std::unique_ptr<Decoded[]> decoded_;  // one per asset, in the order of assets_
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
