/*
 * Hands out the embedded page's files from one blob, found by exact key through a hash table laid
 * out beforehand. Compressed files are unpacked on first use into a slot of their own and given
 * out as views from then on, while files stored as they are come straight from the blob. The
 * copying lookup goes through the same slots; decompress goes around them and unpacks afresh.
 */
#include "webui/asset_store.hpp"

#include <brotli/decode.h>

#include <mutex>

#include "common/panic.hpp"

namespace tw {

// A once_flag can be neither copied nor moved, so these sit in an array allocated at full size,
// not in a vector that grows.
struct AssetStore::Decoded {
    std::once_flag once;
    std::vector<std::uint8_t> bytes;
};

// The spans are kept, not their contents, so the arrays behind them must outlive the store.
AssetStore::AssetStore(std::span<const EmbeddedAsset> assets, std::span<const std::int32_t> slots,
                       std::span<const std::uint8_t> blob,
                       std::span<const std::string_view> script_hashes)
    : assets_(assets),
      slots_(slots),
      blob_(blob),
      script_hashes_(script_hashes),
      decoded_(std::make_unique<Decoded[]>(assets.size())) {}

AssetStore::~AssetStore() = default;

const EmbeddedAsset* AssetStore::find(std::string_view key) const {
    if (slots_.empty()) {
        return nullptr;
    }
    // The mask acts as a modulo only when the slot count is a power of two. With 8 slots, a hash
    // of 23 starts at slot 7 and a collision moves on to slot 0. A negative slot ends the search,
    // so the table needs at least one, or a missing key would loop forever.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = asset_key_hash(key) & mask;; i = (i + 1) & mask) {
        const std::int32_t index = slots_[i];
        if (index < 0) {
            return nullptr;
        }
        const EmbeddedAsset& asset = assets_[static_cast<std::size_t>(index)];
        if (asset.key == key) {
            return &asset;
        }
    }
}

std::vector<std::uint8_t> AssetStore::decode(const EmbeddedAsset& asset) const {
    if (!asset.brotli) {
        const auto stored = blob_.subspan(asset.offset, asset.size);
        return {stored.begin(), stored.end()};
    }
    std::vector<std::uint8_t> out(asset.size);
    // Goes in as the room available and comes back as the bytes written, so a stream shorter than
    // the recorded size is caught too.
    std::size_t decoded = out.size();
    const auto result = BrotliDecoderDecompress(asset.compressed_size, blob_.data() + asset.offset,
                                                &decoded, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size()) {
        // The streams are made at build time; a stream that does not decode is a build fault.
        panic("embedded asset does not decompress: " + std::string(asset.key));
    }
    return out;
}

std::span<const std::uint8_t> AssetStore::decoded(const EmbeddedAsset& asset) const {
    if (!asset.brotli) {
        return blob_.subspan(asset.offset, asset.size);
    }
    // The address gives the index, so the asset must be an element of assets_ itself, not a copy.
    Decoded& slot = decoded_[static_cast<std::size_t>(&asset - assets_.data())];
    std::call_once(slot.once, [&] { slot.bytes = decode(asset); });
    return slot.bytes;
}

std::optional<std::span<const std::uint8_t>> AssetStore::file(std::string_view key) const {
    const EmbeddedAsset* asset = find(key);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return decoded(*asset);
}

std::optional<std::vector<std::uint8_t>> AssetStore::lookup(std::string_view key) const {
    const auto bytes = file(key);
    if (!bytes) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> AssetStore::decompress(std::string_view key) const {
    const EmbeddedAsset* asset = find(key);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return decode(*asset);
}

void AssetStore::warm() const {
    const auto first = [](std::string_view key) {
        for (std::string_view ext : {".html", ".js", ".css"}) {
            if (key.ends_with(ext))
                return true;
        }
        return false;
    };
    // Two passes over the same list: "/index.html" is decoded in the first, "/logo.png" in the
    // second.
    for (const bool early : {true, false}) {
        for (const EmbeddedAsset& asset : assets_) {
            if (first(asset.key) == early)
                decoded(asset);
        }
    }
}

std::size_t AssetStore::compressed_bytes() const {
    std::size_t total = 0;
    for (const auto& a : assets_)
        total += a.compressed_size;
    return total;
}

std::size_t AssetStore::raw_bytes() const {
    std::size_t total = 0;
    for (const auto& a : assets_)
        total += a.size;
    return total;
}

// Matches the text after the last dot, case-sensitively: "/app.min.js" gives js. A key with no dot
// or an unknown extension falls back to application/octet-stream.
std::string_view content_type_for(std::string_view key) {
    const auto dot = key.rfind('.');
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
    struct Kind {
        std::string_view ext, type;
    };
    static constexpr Kind kinds[] = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"txt", "text/plain; charset=utf-8"},
        {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},
    };
    for (const auto& k : kinds) {
        if (k.ext == ext)
            return k.type;
    }
    return "application/octet-stream";
}

}  // namespace tw
