// Prints what one lookup of an embedded file costs and how much the compression saves.
#include <chrono>
#include <cstdio>

#include "webui/asset_store.hpp"

int main() {
    const tw::AssetStore& store = tw::AssetStore::embedded();
    std::printf("%-44s %10s %10s %8s %12s\n", "file", "raw B", "stored B", "ratio", "lookup us");
    for (const auto& asset : store.assets()) {
        constexpr int rounds = 50;
        const auto start = std::chrono::steady_clock::now();
        std::size_t sink = 0;
        for (int i = 0; i < rounds; ++i)
            sink += store.lookup(asset.key)->size();
        const auto us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            rounds;
        std::printf("%-44.*s %10u %10u %8.3f %12.2f%s\n", static_cast<int>(asset.key.size()),
                    asset.key.data(), asset.size, asset.compressed_size,
                    asset.size ? double(asset.compressed_size) / asset.size : 0.0, us,
                    sink == 0 ? " " : "");
    }
    // A miss costs one hash and at most a few key comparisons.
    constexpr int misses = 1'000'000;
    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < misses; ++i)
        found += store.lookup("/index.htm").has_value();
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        misses;
    std::printf(
        "\nembedded %zu files: %zu bytes stored for %zu raw (%.1f%%); missing-key lookup %.1f "
        "ns%s\n",
        store.assets().size(), store.compressed_bytes(), store.raw_bytes(),
        100.0 * double(store.compressed_bytes()) / double(store.raw_bytes()), ns, found ? "?" : "");
}
